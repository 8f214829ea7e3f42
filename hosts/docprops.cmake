# kvhost docprops and print without a dialog: the driver hands out its document settings (a DEVMODE of the
# asked paper, the application's request codes), and a print job takes them.
add_test(NAME kvhost_docprops_setup COMMAND kvhost setup --root ${CMAKE_CURRENT_BINARY_DIR}/docprops_root)
set_tests_properties(kvhost_docprops_setup PROPERTIES FIXTURES_SETUP kvhost_docprops_root
  RESOURCE_LOCK kvhost_docprops_root)
set(KV_DOCPROPS_PRINTER "KAVRO Lumeta QT M8350 ZARN")
set(KV_DOCPROPS_RUN kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/docprops_root)

add_test(NAME kvhost_docprops_a0
  COMMAND ${KV_DOCPROPS_RUN} docprops ${KV_DOCPROPS_PRINTER} --paper A0 --orientation landscape
          --out ${CMAKE_CURRENT_BINARY_DIR}/docprops_a0.dm)
set_tests_properties(kvhost_docprops_a0 PROPERTIES FIXTURES_SETUP kvhost_docprops_a0
  PASS_REGULAR_EXPRESSION "DocumentProperties  IDOK \\(1\\)\n.*dmPaperSize +[0-9]+ \\(IDS_PAPERSIZE_[A-Z0-9]+\\) -> 267 \\(IDS_PAPERSIZE_A0\\).*written to [^\n]*docprops_a0\\.dm \\(1236 bytes\\)")
add_test(NAME kvhost_docprops_a0_engine
  COMMAND ${KV_DOCPROPS_RUN} engine ${KV_DOCPROPS_PRINTER} --devmode ${CMAKE_CURRENT_BINARY_DIR}/docprops_a0.dm)
set_tests_properties(kvhost_docprops_a0_engine PROPERTIES FIXTURES_REQUIRED kvhost_docprops_a0
  PASS_REGULAR_EXPRESSION "paper +28087 x 19866 dots, 1189\\.0 x 841\\.0 mm")
add_test(NAME kvhost_docprops_request
  COMMAND ${KV_DOCPROPS_RUN} docprops ${KV_DOCPROPS_PRINTER} --request scale=150,tray=1)
set_tests_properties(kvhost_docprops_request PROPERTIES
  PASS_REGULAR_EXPRESSION "DocumentProperties  IDOK \\(1\\)\n.*rdmScaleH +100 -> 150\n")
# The job asks the driver for its settings (copy, then merge and copy) and gets them.
add_test(NAME kvhost_docprops_print_a0 COMMAND ${KV_DOCPROPS_RUN} print ${KV_DOCPROPS_PRINTER} --paper A0 --trace)
set_tests_properties(kvhost_docprops_print_a0 PROPERTIES
  PASS_REGULAR_EXPRESSION "DrvDocumentProperties [^\n]*fMode=2 -> 1\n[^\n]*DrvDocumentProperties [^\n]*fMode=10 -> 1\n.*printed job"
  FAIL_REGULAR_EXPRESSION "gave no document settings")
set_tests_properties(kvhost_docprops_a0 kvhost_docprops_a0_engine kvhost_docprops_request kvhost_docprops_print_a0
  PROPERTIES FIXTURES_REQUIRED kvhost_docprops_root RESOURCE_LOCK kvhost_docprops_root)

# A document sheet driven by a sample script whose DEVMODE is written to NAME.dm (fixture
# kvhost_docprops_NAME), then read back by a second command (CHECK ... its arguments after the printer).
function(kv_docprops_sheet name sample pass check check_pass)
  add_test(NAME kvhost_docprops_prompt_${name}
    COMMAND ${KV_DOCPROPS_RUN} docprops ${KV_DOCPROPS_PRINTER} --prompt
            --script ${CMAKE_CURRENT_SOURCE_DIR}/kvhost/samples/ui/${sample} --out ${CMAKE_CURRENT_BINARY_DIR}/docprops_${name}.dm
            --pictures ${CMAKE_CURRENT_BINARY_DIR}/docprops_${name}_pictures)
  set_tests_properties(kvhost_docprops_prompt_${name} PROPERTIES FIXTURES_SETUP kvhost_docprops_${name}
    FIXTURES_REQUIRED kvhost_docprops_root RESOURCE_LOCK kvhost_docprops_root PASS_REGULAR_EXPRESSION "${pass}")
  add_test(NAME kvhost_docprops_${name}_${check}
    COMMAND ${KV_DOCPROPS_RUN} ${check} ${KV_DOCPROPS_PRINTER} ${ARGN} ${CMAKE_CURRENT_BINARY_DIR}/docprops_${name}.dm)
  set_tests_properties(kvhost_docprops_${name}_${check} PROPERTIES
    FIXTURES_REQUIRED "kvhost_docprops_${name};kvhost_docprops_root" RESOURCE_LOCK kvhost_docprops_root
    PASS_REGULAR_EXPRESSION "${check_pass}")
endfunction()

# The document sheet: A3 chosen in the paper-size combo of page 1002 goes through the rules and OK
# commits it into the caller's DEVMODE.
kv_docprops_sheet(a3 paper-a3.txt "sheet: OK\n.*dmPaperSize: [0-9]+ -> 8\n.*wrote [^\n]*docprops_a3\\.dm \\(1236 bytes\\)"
                  engine "paper +7016 x 9921 dots, 297\\.0 x 420\\.0 mm" --devmode)
# Typed numbers reach the document: 3 copies typed into page 1002's copies field and a zoom of 150 typed
# after turning scaling on; the DEVMODE written carries both.
kv_docprops_sheet(copies_zoom copies-zoom.txt "sheet: OK\n.*dmCopies: 1 -> 3\n.*wrote [^\n]*docprops_copies_zoom\\.dm"
                  docprops "dmCopies +1 -> 3\n.*rdmScaleH +100 -> 150\n" --in)
# A held spin bar on the virtual clock: 20 copies typed, the copies spin bar's lower arrow held for a
# second steps eight times (one at once, one after 400 ms, then one every 100 ms); pictures before and after.
kv_docprops_sheet(spin_held spin-held.txt
                  "wrote [^\n]*/spin-before\\.png \\([0-9]+ x [0-9]+\\)\nwrote [^\n]*/spin-after\\.png [^\n]*\nsheet: OK\n.*dmCopies: 1 -> 12\n.*wrote [^\n]*docprops_spin_held\\.dm"
                  docprops "dmCopies +1 -> 12\n" --in)
# Apply, a change, then Cancel: the sheet answers the applied DEVMODE (A3), without the landscape
# click that came after the apply (the sheet itself reports OK once an apply has been made).
kv_docprops_sheet(apply_cancel apply-cancel.txt
                  "apply \\(line 6\\): dmPaperSize: [0-9]+ -> 8\n.*sheet: OK\nanswer: 1 \\(IDOK\\)\n.*wrote [^\n]*docprops_apply_cancel\\.dm"
                  docprops "dmPaperSize +[0-9]+ \\([A-Z0-9_]+\\) -> 8 " --in)
set_tests_properties(kvhost_docprops_prompt_apply_cancel kvhost_docprops_apply_cancel_docprops PROPERTIES
  FAIL_REGULAR_EXPRESSION "dmOrientation")

# The device query: a printer with bidirectional communication asks the device (the bidi stand-in's
# default answers: a hard disk, two rolls) when its document sheet opens; OK saves what was found and the
# printer's listing shows it. An application's query request runs the same query without a wait window.
# The companions keep their call logs where the root has a folder for them, which the test makes for the
# sheet and the request.
add_test(NAME kvhost_docprops_device_query
  COMMAND sh -c "d=$(mktemp -d) && r=\"$d/root\" && \"$1\" setup --root \"$r\" >/dev/null && \
\"$1\" --root \"$r\" printer add Bidi --driver 'KAVRO Lumeta QT M8350 ZARN' --port FILE: --attributes ENABLE_BIDI,LOCAL && \
mkdir -p \"$r/companions\" && \"$1\" --root \"$r\" ui document Bidi --script \"$2\" && \"$1\" --root \"$r\" printer show Bidi && \
\"$1\" --root \"$r\" docprops Bidi --request query; s=$?; grep -c '^openQuery' \"$r/companions/kvbidi64.log\"; \
rm -rf \"$d\"; exit $s"
  sh $<TARGET_FILE:kvhost> ${CMAKE_CURRENT_SOURCE_DIR}/kvhost/samples/ui/ok.txt)
set_tests_properties(kvhost_docprops_device_query PROPERTIES
  PASS_REGULAR_EXPRESSION "sheet: OK\n.*rdmOutputOptionTypeHDD = on\n.*rdmTrayField16 = on\n.*DocumentProperties  IDOK \\(1\\)\n.*\n2\n$")

# A stored custom size laid landscape in the document sheet: the DEVMODE it answers makes the graphics
# library's page 1500 mm wide and 594 mm long, turned once (the paper is 594 x 1500 mm, its 594.0 mm at
# 600 dpi 14031 dots by the one rounding rule of paper lengths).
add_test(NAME kvhost_docprops_custom_landscape
  COMMAND ${KV_DOCPROPS_RUN} ui document ${KV_DOCPROPS_PRINTER}
          --script ${CMAKE_CURRENT_SOURCE_DIR}/kvhost/samples/ui/custom-landscape.txt
          --out ${CMAKE_CURRENT_BINARY_DIR}/docprops_custom.dm)
set_tests_properties(kvhost_docprops_custom_landscape PROPERTIES FIXTURES_SETUP kvhost_docprops_custom
  FIXTURES_REQUIRED kvhost_docprops_root RESOURCE_LOCK kvhost_docprops_root
  PASS_REGULAR_EXPRESSION "sheet: OK\n.*dmOrientation: 1 -> 2\n.*dmPaperSize: [0-9]+ -> 385\n.*wrote [^\n]*docprops_custom\\.dm \\(1236 bytes\\)")
add_test(NAME kvhost_docprops_custom_engine
  COMMAND ${KV_DOCPROPS_RUN} engine ${KV_DOCPROPS_PRINTER} --devmode ${CMAKE_CURRENT_BINARY_DIR}/docprops_custom.dm)
set_tests_properties(kvhost_docprops_custom_engine PROPERTIES
  FIXTURES_REQUIRED "kvhost_docprops_custom;kvhost_docprops_root" RESOURCE_LOCK kvhost_docprops_root
  PASS_REGULAR_EXPRESSION "paper +35433 x 14031 dots, 1500\\.0 x 594\\.0 mm")
