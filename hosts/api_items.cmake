# kvhost api on the job, tray and print-method items, as a new user tries them on a set-up machine root:
# the data and core versions with what roll 1 holds; then, on a printer added with the driver-API test
# data (every print method; its hard disk installed in the printer's data), a security print with its
# user ID and password read back, and the job-control stand-in's log of the items written.
add_test(NAME kvhost_api_job_and_tray
  COMMAND sh -c "d=$(mktemp -d) && r=\"$d/machine\" && \"$1\" setup --root \"$r\" >/dev/null && \
\"$1\" --root \"$r\" api 'KAVRO Lumeta QT M8350 ZARN' init 16 get 50 sub=0 get 63 tray=287; s=$?; rm -rf \"$d\"; exit $s"
  sh $<TARGET_FILE:kvhost>)
set_tests_properties(kvhost_api_job_and_tray PROPERTIES
  PASS_REGULAR_EXPRESSION "dataversion +8\\.63\n.*text +6\\.641\n.*tray +287\n +paper +538\n +orientation +0\n +media +1\n +lock +0\n +lengthmax +[1-9]"
  ENVIRONMENT "KV_MODULE_DIR=${KV_MODULE_DIR}")
add_test(NAME kvhost_api_security_print
  COMMAND sh -c "d=$(mktemp -d) && r=\"$d/machine\" && \"$1\" setup --root \"$r\" >/dev/null && \
mkdir -p \"$r/c/data\" \"$r/companions\" && cp \"$2\" \"$r/c/data/kvoffers.dat\" && \
\"$1\" --root \"$r\" printer add Offers --driver 'KAVRO Lumeta QT M8350 ZARN' --data 'C:\\\\data\\\\kvoffers.dat' >/dev/null && \
sed -i 's/^Data=PrinterDriverData|HDD|3|00000000$/Data=PrinterDriverData|HDD|3|01000000/' \"$r/spool/printers/OFFERS.prn\" && \
\"$1\" --root \"$r\" api Offers init 16 set 10 method=1 flags=3 userid=USER1 jobpassword4=1234 get 10 --version 2 && \
echo '--- job control' && grep '^set' \"$r/companions/KAVJC64.log\"; s=$?; rm -rf \"$d\"; exit $s"
  sh $<TARGET_FILE:kvhost> ${CMAKE_SOURCE_DIR}/api/tests/data/kvdrvdat_offers)
set_tests_properties(kvhost_api_security_print PROPERTIES
  PASS_REGULAR_EXPRESSION "set 10: 0\n.*get 10: version 2, size 408\n +method +1\n +flags +505\n +userid +USER1\n.*jobpassword +1234\n.*--- job control\n.*set 4 1 18 USER1\nset 3 1 18 \\(4 characters\\)\n"
  ENVIRONMENT "KV_MODULE_DIR=${KV_MODULE_DIR}")
