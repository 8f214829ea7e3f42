# Every input-script sample of hosts/kvhost/samples/ui runs as a new user runs it, each on a fresh copy of
# one set-up machine root, so every road a sample walks is checked by the sanitized build. A sample
# without a row below fails its own test: a new sample cannot go unrun.
# Rows: NAME | preparation (see tests/run_sample.sh) | the command after `kvhost --root ROOT`, P the printer.
set(KV_SAMPLE_RUNS
  "add-profile|offers,docs=plain.kcm+proof.kcm|ui dialog P 4010"
  "apply-cancel|-|docprops P --prompt"
  "auth|-|ui dialog P 4022"
  "cancel|-|docprops P --prompt"
  "chapters|chapters|ui dialog P 1044"
  "copies-zoom|-|docprops P --prompt"
  "custom-landscape|-|ui document P --out dm.bin"
  "custom-size|-|docprops P --prompt"
  "cutter|open|ui device P"
  "dialog-ok|-|ui dialog P 1024 --device"
  "disk|-|ui dialog P 4029"
  "first-open|-|ui device P"
  "hint|-|docprops P --prompt"
  "landscape|-|docprops P --prompt"
  "last-tab|-|ui document P"
  "lock-tray-dialog|-|ui dialog P 4031 --device"
  "lock-tray|open|ui device P"
  "maintain|docs=presets/alpha.rst+presets/beta.rst+presets/gamma.rst|ui dialog P 1007"
  "ok|-|docprops P --prompt"
  "output-custom-size|-|ui document P"
  "open-two|after=save-load:ui_dialog_P_4002|ui dialog P 4001"
  "paper-a3|-|ui document P"
  "pick-bmp|docs=stamp.bmp|ui dialog P 4003"
  "presets|-|ui document P"
  "save-load|-|ui dialog P 4002"
  "sizes|-|ui dialog P 1017"
  "spin-held|-|docprops P --prompt"
  "store-preset|-|docprops P --prompt"
  "subst|fonts|ui dialog P 1009 --device"
  "text-stamp|-|docprops P --prompt"
  "watermark|-|docprops P --prompt")

set(KV_SAMPLES_DIR ${CMAKE_CURRENT_SOURCE_DIR}/kvhost/samples/ui)
set(KV_SAMPLES_TEMPLATE ${CMAKE_CURRENT_BINARY_DIR}/samples_template)
add_test(NAME kvhost_samples_template
  COMMAND sh -c "rm -rf \"$1\" && \"$0\" setup --root \"$1\" >/dev/null" $<TARGET_FILE:kvhost> ${KV_SAMPLES_TEMPLATE})
set_tests_properties(kvhost_samples_template PROPERTIES FIXTURES_SETUP kvhost_samples_template)
file(GLOB KV_SAMPLE_FILES RELATIVE ${KV_SAMPLES_DIR} CONFIGURE_DEPENDS ${KV_SAMPLES_DIR}/*.txt)
foreach(file ${KV_SAMPLE_FILES})
  string(REGEX REPLACE "\\.txt$" "" name ${file})
  set(row "")
  foreach(r ${KV_SAMPLE_RUNS})
    if(r MATCHES "^${name}\\|")
      set(row ${r})
    endif()
  endforeach()
  if(row STREQUAL "")
    add_test(NAME kvhost_sample_${name} COMMAND sh -c "echo 'sample ${file} has no row in hosts/samples.cmake'; exit 1")
    continue()
  endif()
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 1 prep)
  list(GET parts 2 command)
  add_test(NAME kvhost_sample_${name}
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_sample.sh $<TARGET_FILE:kvhost> ${KV_SAMPLES_TEMPLATE}
            ${CMAKE_CURRENT_BINARY_DIR}/samples/${name} ${KV_SAMPLES_DIR} "KAVRO Lumeta QT M8350 ZARN" ${prep}
            "${command} --script ${KV_SAMPLES_DIR}/${file}")
  # A frame's locals outlive no return: a write through a record raised with the wrong shape lands on
  # a dead frame there and is reported, where the live stack would hide it.
  set_tests_properties(kvhost_sample_${name} PROPERTIES FIXTURES_REQUIRED kvhost_samples_template COST 500
    ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=1"
    PASS_REGULAR_EXPRESSION "sample passed\n" FAIL_REGULAR_EXPRESSION "runtime error|AddressSanitizer|LeakSanitizer")
endforeach()
