#!/bin/sh
# Runs one input-script sample of hosts/kvhost/samples/ui on a fresh copy of a set-up machine root, as a
# new user would after `kvhost setup`: run_sample.sh KVHOST TEMPLATE WORK SAMPLES PRINTER PREP COMMAND
#   TEMPLATE  a root that `kvhost setup` made and nothing used since; copied to WORK/root
#   PREP      what the sample needs first, comma-separated (or -): open (first-open.txt on the device
#             sheet), fonts (machine set FixedFonts=1), chapters (the driver takes the data that offers the features the
#             model lacks, and its INI allows 30 chapters),
#             offers (the driver takes the data that offers the features the model lacks, colour among them),
#             docs=FILE+FILE (sample files copied into the user's documents folder), after=SAMPLE:COMMAND
#             (another sample run first; COMMAND with '_' for blanks)
#   COMMAND   the words after `kvhost --root ROOT`, P standing for the printer; the sample's script is
#             added as --script SAMPLES/NAME.txt by the caller.
# Every command must exit 0; a sanitizer report stops the process and fails the run.
set -u
kvhost=$1 template=$2 work=$3 samples=$4 printer=$5 prep=$6 command=$7
rm -rf "$work" && mkdir -p "$work" && cp -a "$template" "$work/root" || exit 1
cd "$work" || exit 1
run() {
  # $@: the command words, P for the printer
  first=1
  for w in "$@"; do
    if [ $first = 1 ]; then set --; first=0; fi
    if [ "$w" = P ]; then set -- "$@" "$printer"; else set -- "$@" "$w"; fi
  done
  echo "+ kvhost $*"
  "$kvhost" --root root "$@"
  rc=$?
  if [ $rc != 0 ]; then echo "exit $rc"; exit 1; fi
}
old_ifs=$IFS
IFS=,
for step in $prep; do
  IFS=$old_ifs
  case $step in
    -) ;;
    open) run ui device P --script "$samples/first-open.txt" ;;
    fonts) run machine set FixedFonts=1 ;;
    chapters | offers)
      # The model has neither chapters nor colour: the driver takes the model's data with the features it
      # lacks offered.
      mkdir -p root/c/data && cp "$samples/../../../../api/tests/data/kvdrvdat_offers" root/c/data/kvoffers.dat || exit 1
      run printer add Offers --driver "KAVRO Lumeta QT M8350 ZARN" --data 'C:\data\kvoffers.dat'
      if [ "$step" = chapters ]; then
        sed -i -e 's/^ChapterMax=.*/ChapterMax=30/' -e 's/^ChapterTrayMax=.*/ChapterTrayMax=3/' root/c/_zarn/kvdrvset.ini || exit 1
      fi ;;
    docs=*)
      docs=root/c/Users/user/Documents
      mkdir -p "$docs"
      for f in $(echo "${step#docs=}" | tr + ' '); do cp "$samples/$f" "$docs/" || exit 1; done ;;
    after=*)
      other=${step#after=}
      name=${other%%:*}
      run $(echo "${other#*:}" | tr _ ' ') --script "$samples/$name.txt" ;;
    *) echo "unknown preparation $step"; exit 1 ;;
  esac
  IFS=,
done
IFS=$old_ifs
run $command
echo "sample passed"
