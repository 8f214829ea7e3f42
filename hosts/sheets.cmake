# kvhost ui document|device (docprops --prompt, printer properties): the model's sheets opened on a machine root that set-up made, driven by the
# sample scripts; every bad script names its line and exits 1.
# Each run starts from an empty root, so the first opening below is the printer's first.
add_test(NAME kvhost_sheets_clean COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_CURRENT_BINARY_DIR}/sheets_root)
set_tests_properties(kvhost_sheets_clean PROPERTIES FIXTURES_SETUP kvhost_sheets_empty RESOURCE_LOCK kvhost_sheets_root)
add_test(NAME kvhost_sheets_setup COMMAND kvhost setup --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root)
set_tests_properties(kvhost_sheets_setup PROPERTIES FIXTURES_REQUIRED kvhost_sheets_empty
  FIXTURES_SETUP kvhost_sheets_root RESOURCE_LOCK kvhost_sheets_root)
set(KV_SHEETS_PRINTER "KAVRO Lumeta QT M8350 ZARN")
set(KV_SHEETS_SAMPLES ${CMAKE_CURRENT_SOURCE_DIR}/kvhost/samples/ui)
# The first device sheet of the printer runs the preset installation and shows its notice once; the
# tests below start after it, whatever order they run in.
add_test(NAME kvhost_sheets_first_open
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root ui device ${KV_SHEETS_PRINTER}
          --script ${KV_SHEETS_SAMPLES}/first-open.txt)
set_tests_properties(kvhost_sheets_first_open PROPERTIES
  PASS_REGULAR_EXPRESSION "pages: 1008 1011 1015 4019\nmessage box: [^\n]*Set up the device options of the printer\. -> 1\nsheet: cancelled"
  FIXTURES_REQUIRED kvhost_sheets_root FIXTURES_SETUP kvhost_sheets_opened RESOURCE_LOCK kvhost_sheets_root)

add_test(NAME kvhost_sheets_document_pictures
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root docprops ${KV_SHEETS_PRINTER} --prompt
          --pictures ${CMAKE_CURRENT_BINARY_DIR}/sheets_doc)
set_tests_properties(kvhost_sheets_document_pictures PROPERTIES
  PASS_REGULAR_EXPRESSION "pages: 1001 1002 1003 1004 1005 1006 1010 4023\nwrote [^\n]*/1001\\.png \\(652 x 540\\)\n.*/4023\\.png [^\n]*\nsheet: cancelled"
  FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)
add_test(NAME kvhost_sheets_device_pictures
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root printer properties ${KV_SHEETS_PRINTER}
          --pictures ${CMAKE_CURRENT_BINARY_DIR}/sheets_dev)
set_tests_properties(kvhost_sheets_device_pictures PROPERTIES
  PASS_REGULAR_EXPRESSION "pages: 1008 1011 1015 4019\nwrote [^\n]*/1008\\.png .*/4019\\.png [^\n]*\nsheet: cancelled"
  FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)
foreach(s ok cancel)
  add_test(NAME kvhost_sheets_document_${s}
    COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root docprops ${KV_SHEETS_PRINTER} --prompt
            --script ${KV_SHEETS_SAMPLES}/${s}.txt)
  add_test(NAME kvhost_sheets_device_${s}
    COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root ui device ${KV_SHEETS_PRINTER}
            --script ${KV_SHEETS_SAMPLES}/${s}.txt)
endforeach()
set_tests_properties(kvhost_sheets_document_ok kvhost_sheets_device_ok PROPERTIES PASS_REGULAR_EXPRESSION "sheet: OK")
set_tests_properties(kvhost_sheets_document_cancel kvhost_sheets_device_cancel PROPERTIES
  PASS_REGULAR_EXPRESSION "sheet: cancelled")
set_tests_properties(kvhost_sheets_document_ok kvhost_sheets_device_ok kvhost_sheets_document_cancel
  kvhost_sheets_device_cancel PROPERTIES FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)

# The last tab of the document sheet lies beyond the tab row's width: the mouse reaches it through the
# row's scroll arrows, and a control of its page can then be clicked (a hidden page's control fails).
add_test(NAME kvhost_sheets_document_last_tab
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root ui document ${KV_SHEETS_PRINTER}
          --script ${KV_SHEETS_SAMPLES}/last-tab.txt)
set_tests_properties(kvhost_sheets_document_last_tab PROPERTIES PASS_REGULAR_EXPRESSION "sheet: cancelled"
  FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)

# Bad scripts: {file, the message naming its line}.
set(KV_SHEETS_BAD
  "unknown_action|script line 3: unknown action 'wiggle'"
  "missing_argument|script line 2: select: wrong number of arguments"
  "missing_page|script line 2: page: the sheet has no page 9999"
  "missing_control|script line 2: click: no control 64000 in [^\n]*")
foreach(row ${KV_SHEETS_BAD})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 name)
  list(GET parts 1 message)
  add_test(NAME kvhost_sheets_bad_${name}
    COMMAND ${CMAKE_COMMAND} -DKVHOST=$<TARGET_FILE:kvhost> -DROOT=${CMAKE_CURRENT_BINARY_DIR}/sheets_root
            -DPRINTER=${KV_SHEETS_PRINTER} -DSCRIPT=${KV_SHEETS_SAMPLES}/bad/${name}.txt
            -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/sheets_bad_script.cmake)
  set_tests_properties(kvhost_sheets_bad_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${message}\nexit 1"
    FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)
endforeach()

# kvhost ui dialog: one driver dialog through the sub-dialog launcher; a cancelled one rolls back, an
# accepted one keeps its changes, a dialog the model lacks opens nothing.
add_test(NAME kvhost_dialog_cancel
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root ui dialog ${KV_SHEETS_PRINTER} 1009
          --png ${CMAKE_CURRENT_BINARY_DIR}/sheets_dialog/1009.png)
set_tests_properties(kvhost_dialog_cancel PROPERTIES
  PASS_REGULAR_EXPRESSION "wrote [^\n]*/1009\\.png \\([0-9]+ x [0-9]+\\)\ndialog 1009: result 2, rolled back\nno setting changed")
add_test(NAME kvhost_dialog_ok
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root ui dialog ${KV_SHEETS_PRINTER} 1009 --device
          --script ${KV_SHEETS_SAMPLES}/dialog-ok.txt)
set_tests_properties(kvhost_dialog_ok PROPERTIES PASS_REGULAR_EXPRESSION "dialog 1009: result 1, accepted\n")
add_test(NAME kvhost_dialog_sheet
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root ui dialog ${KV_SHEETS_PRINTER} 1003 --mode 16)
set_tests_properties(kvhost_dialog_sheet PROPERTIES PASS_REGULAR_EXPRESSION "dialog 1003: result 0, rolled back\n")
add_test(NAME kvhost_dialog_missing
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root ui dialog ${KV_SHEETS_PRINTER} 999)
set_tests_properties(kvhost_dialog_missing PROPERTIES
  PASS_REGULAR_EXPRESSION "the model has no dialog 999\n.*dialog 999: result 0, rolled back")
set_tests_properties(kvhost_dialog_cancel kvhost_dialog_ok kvhost_dialog_sheet kvhost_dialog_missing PROPERTIES
  FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)

# The samples a new user tries: "Custom size" opens the custom size input, whose Cancel keeps
# every setting; the mouse resting on the paper-size combo shows its hint. Each writes its picture.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sheets_samples)
add_test(NAME kvhost_sheets_custom_size
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root docprops ${KV_SHEETS_PRINTER} --prompt
          --script ${KV_SHEETS_SAMPLES}/custom-size.txt --pictures pictures
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sheets_samples)
set_tests_properties(kvhost_sheets_custom_size PROPERTIES
  PASS_REGULAR_EXPRESSION "wrote pictures/custom-size\\.png \\([0-9]+ x [0-9]+\\)\nsheet: cancelled\nanswer: 2 \\(IDCANCEL\\)\nno setting changed\n")
add_test(NAME kvhost_sheets_hint
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root docprops ${KV_SHEETS_PRINTER} --prompt
          --script ${KV_SHEETS_SAMPLES}/hint.txt --pictures pictures
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sheets_samples)
set_tests_properties(kvhost_sheets_hint PROPERTIES PASS_REGULAR_EXPRESSION "wrote pictures/hint\\.png \\(652 x 540\\)\nsheet: cancelled")
# "Custom size" as the output size: its input's OK and the sheet's hand on the custom output size, which
# the report names with the driver's other settings.
add_test(NAME kvhost_sheets_output_custom_size
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root ui document ${KV_SHEETS_PRINTER}
          --script ${KV_SHEETS_SAMPLES}/output-custom-size.txt)
set_tests_properties(kvhost_sheets_output_custom_size PROPERTIES PASS_REGULAR_EXPRESSION
  "sheet: OK\nanswer: 1 \\(IDOK\\)\n(.*\n)?rdmOutPaperSize: [0-9]+ \\(IDS_PRINTSIZE_SAMEASPAPER\\) -> 448 \\(IDS_PAPERSIZE_CUSTOM\\)\n")
set_tests_properties(kvhost_sheets_custom_size kvhost_sheets_hint kvhost_sheets_output_custom_size PROPERTIES
  FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)

# Feature dialogs as a new user tries them, each sample script named after its test: the custom paper
# sizes dialog (one of the ten named sizes renamed and turned). The chapter dialog, which this model does
# not offer, is tried on a driver that offers it by tests/scripts/dialog_roads.sh.
function(kv_dialog_sample name dialog regex)
  add_test(NAME kvhost_dialog_${name}
    COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root ui dialog ${KV_SHEETS_PRINTER} ${dialog}
            --script ${KV_SHEETS_SAMPLES}/${name}.txt --png-dir pictures
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sheets_samples)
  set_tests_properties(kvhost_dialog_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${regex}"
    FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)
endfunction()
kv_dialog_sample(sizes 1017 "wrote pictures/sizes\\.png \\([0-9]+ x [0-9]+\\)\ndialog 1017: result 1, accepted\n")
# What the sizes sample turned is what the printer keeps: the renamed entry lies in landscape.
set_property(TEST kvhost_dialog_sizes APPEND PROPERTY FIXTURES_SETUP kvhost_sizes_turned)
add_test(NAME kvhost_dialog_sizes_kept
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root printer lists ${KV_SHEETS_PRINTER})
set_tests_properties(kvhost_dialog_sizes_kept PROPERTIES
  PASS_REGULAR_EXPRESSION "\n  2: \"X[^\"\n]*\" [0-9.]+ x [0-9.]+ mm, tray [0-9]+, orientation 2\n"
  FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened;kvhost_sizes_turned" RESOURCE_LOCK kvhost_sheets_root)
# The authentication dialog's name rules, as a user meets them: the typed quote is dropped, the pasted
# name with a quote refused; the dialog is accepted with what stands.
add_test(NAME kvhost_dialog_auth_names
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root ui dialog ${KV_SHEETS_PRINTER} 4022
          --script ${KV_SHEETS_SAMPLES}/auth.txt --png-dir pictures
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sheets_samples)
set_tests_properties(kvhost_dialog_auth_names PROPERTIES
  PASS_REGULAR_EXPRESSION "wrote pictures/auth\\.png \\([0-9]+ x [0-9]+\\)\ndialog 4022: result 1, accepted\n"
  FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)

# The landscape radio button as a user clicks it: a picture before and after, and OK answers the
# turned page.
add_test(NAME kvhost_sheets_landscape
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root docprops ${KV_SHEETS_PRINTER} --prompt
          --script ${KV_SHEETS_SAMPLES}/landscape.txt --pictures pictures
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sheets_samples)
set_tests_properties(kvhost_sheets_landscape PROPERTIES
  PASS_REGULAR_EXPRESSION "wrote pictures/before\\.png [^\n]*\nwrote pictures/after\\.png [^\n]*\nsheet: OK\n.*dmOrientation: 1 -> 2\n"
  FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)

# The watermark switched on shows on the Basic page's preview: a picture before and after.
add_test(NAME kvhost_sheets_watermark_preview
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root docprops ${KV_SHEETS_PRINTER} --prompt
          --script ${KV_SHEETS_SAMPLES}/watermark.txt --pictures pictures
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sheets_samples)
set_tests_properties(kvhost_sheets_watermark_preview PROPERTIES
  PASS_REGULAR_EXPRESSION "wrote pictures/plain\\.png [^\n]*\nwrote pictures/watermark\\.png [^\n]*\nsheet: cancelled"
  FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)

# The limitation dialog locks the paper source after its question is answered OK.
add_test(NAME kvhost_dialog_lock_tray
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root ui dialog ${KV_SHEETS_PRINTER} 4031 --device
          --script ${KV_SHEETS_SAMPLES}/lock-tray-dialog.txt)
set_tests_properties(kvhost_dialog_lock_tray PROPERTIES
  PASS_REGULAR_EXPRESSION "Continue\\? -> 1\ndialog 4031: result 1, accepted\n.*rdmLock000InfoBitTray: 0 -> 1\n"
  FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)

# The device options page before and after the cut-sheet unit is switched on in its check list; the cut-sheet
# tray it adds is picked in the tray list.
add_test(NAME kvhost_sheets_cutter
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root ui device ${KV_SHEETS_PRINTER}
          --script ${KV_SHEETS_SAMPLES}/cutter.txt --png-dir pictures
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sheets_samples)
set_tests_properties(kvhost_sheets_cutter PROPERTIES
  PASS_REGULAR_EXPRESSION "wrote pictures/cutter-before\\.png \\(652 x 540\\)\nwrote pictures/cutter-after\\.png \\(652 x 540\\)\nsheet: cancelled"
  FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)

# A fresh root of its own for a group of sheet tests: PREFIX_clean empties ROOT, PREFIX_setup sets it up
# and PREFIX_first_open opens the device sheet once; the group's later tests require PREFIX_opened and
# lock PREFIX_root.
function(kv_fresh_sheets_root prefix root)
  add_test(NAME ${prefix}_clean COMMAND ${CMAKE_COMMAND} -E rm -rf ${root})
  add_test(NAME ${prefix}_setup COMMAND kvhost setup --root ${root})
  add_test(NAME ${prefix}_first_open
    COMMAND kvhost --root ${root} ui device ${KV_SHEETS_PRINTER} --script ${KV_SHEETS_SAMPLES}/first-open.txt)
  set_tests_properties(${prefix}_clean PROPERTIES FIXTURES_SETUP ${prefix}_empty RESOURCE_LOCK ${prefix}_root)
  set_tests_properties(${prefix}_setup PROPERTIES FIXTURES_REQUIRED ${prefix}_empty FIXTURES_SETUP ${prefix}_set
    RESOURCE_LOCK ${prefix}_root)
  set_tests_properties(${prefix}_first_open PROPERTIES PASS_REGULAR_EXPRESSION "sheet: cancelled"
    FIXTURES_REQUIRED ${prefix}_set FIXTURES_SETUP ${prefix}_opened RESOURCE_LOCK ${prefix}_root)
endfunction()

# The presets of a fresh printer on a root of its own. First two presets are stored through the nested
# preset sheet and picked in the icon list and a page's combo (each apply prints what changed since the
# one before); then the maintenance dialog loads three sample presets at once and moves the last one up
# and renames it. The driver INI's list shows the new entries, their order and names.
set(KV_PRESETS_ROOT ${CMAKE_CURRENT_BINARY_DIR}/presets_root)
kv_fresh_sheets_root(kvhost_presets ${KV_PRESETS_ROOT})
add_test(NAME kvhost_presets_files
  COMMAND ${CMAKE_COMMAND} -E copy ${KV_SHEETS_SAMPLES}/presets/alpha.rst ${KV_SHEETS_SAMPLES}/presets/beta.rst
          ${KV_SHEETS_SAMPLES}/presets/gamma.rst ${KV_PRESETS_ROOT}/c/Users/user/Documents/)
set_tests_properties(kvhost_presets_files PROPERTIES FIXTURES_REQUIRED kvhost_presets_opened FIXTURES_SETUP kvhost_presets_root
  RESOURCE_LOCK kvhost_presets_root)
add_test(NAME kvhost_presets_store
  COMMAND kvhost --root ${KV_PRESETS_ROOT} ui document ${KV_SHEETS_PRINTER} --script ${KV_SHEETS_SAMPLES}/presets.txt)
set_tests_properties(kvhost_presets_store PROPERTIES
  PASS_REGULAR_EXPRESSION "apply \\(line 21\\): dmPaperSize: [0-9]+ -> 268\n.*apply \\(line 21\\): dmDefaultSource: [0-9]+ -> 288\n(apply[^\n]*\n)*apply \\(line 23\\): dmDefaultSource: 288 -> 287\n(apply[^\n]*\n)*apply \\(line 25\\): dmDefaultSource: 287 -> 288\n(apply[^\n]*\n)*apply \\(line 28\\): dmDefaultSource: 288 -> 287\n(apply[^\n]*\n)*apply \\(line 30\\): dmDefaultSource: 287 -> 288\n(apply[^\n]*\n)*sheet: OK\n"
  FIXTURES_REQUIRED kvhost_presets_root FIXTURES_SETUP kvhost_presets_stored RESOURCE_LOCK kvhost_presets_root)
add_test(NAME kvhost_presets_stored COMMAND kvhost --root ${KV_PRESETS_ROOT} printer lists ${KV_SHEETS_PRINTER})
set_tests_properties(kvhost_presets_stored PROPERTIES
  PASS_REGULAR_EXPRESSION "presets: 4\n[^\n]*\n[^\n]*\n  2: \"Drawings A3\" \"\" file [^\n]*\n  3: \"Plans A1\" \"\" file "
  FIXTURES_REQUIRED kvhost_presets_stored FIXTURES_SETUP kvhost_presets_listed RESOURCE_LOCK kvhost_presets_root)
add_test(NAME kvhost_presets_maintain
  COMMAND kvhost --root ${KV_PRESETS_ROOT} ui dialog ${KV_SHEETS_PRINTER} 1007 --script ${KV_SHEETS_SAMPLES}/maintain.txt
          --png ${CMAKE_CURRENT_BINARY_DIR}/sheets_samples/maintenance.png)
set_tests_properties(kvhost_presets_maintain PROPERTIES
  PASS_REGULAR_EXPRESSION "wrote [^\n]*maintenance\\.png [^\n]*\ndialog 1007: result 8, accepted\nfile dialog kept: [^\n]*\\|alpha\\.rst\\|beta\\.rst\\|gamma\\.rst "
  FIXTURES_REQUIRED kvhost_presets_listed FIXTURES_SETUP kvhost_presets_maintained RESOURCE_LOCK kvhost_presets_root)
add_test(NAME kvhost_presets_maintained COMMAND kvhost --root ${KV_PRESETS_ROOT} printer lists ${KV_SHEETS_PRINTER})
set_tests_properties(kvhost_presets_maintained PROPERTIES
  PASS_REGULAR_EXPRESSION "presets: 7\n[^\n]*\n[^\n]*\n[^\n]*\n[^\n]*\n  4: \"Alpha\" [^\n]*\n  5: \"Gamma roll\" \"A0 paper\" file [^\n]*user[0-9]+\\.rst\"\n  6: \"Beta\" "
  FIXTURES_REQUIRED kvhost_presets_maintained RESOURCE_LOCK kvhost_presets_root)
# The hidden functions' disk limit as an administrator sets it: 500 typed and OK, then the printer shows
# "DiskLimit" among its data. The model opens the disk limit only at the OK of hidden functions it does not
# list, so it is set on a printer of a root of its own whose data offers them.
set(KV_DISK_ROOT ${CMAKE_CURRENT_BINARY_DIR}/disk_root)
set(KV_DISK_PRINTER "Disk offers")
add_test(NAME kvhost_disk_root
  COMMAND sh -c "rm -rf \"$1\" && \"$0\" setup --root \"$1\" >/dev/null && mkdir -p \"$1/c/data\" && cp \"$2\" \"$1/c/data/kvoffers.dat\" && \"$0\" --root \"$1\" printer add \"$3\" --driver \"$3\" --install --data 'C:\\data\\kvoffers.dat'"
          $<TARGET_FILE:kvhost> ${KV_DISK_ROOT} ${CMAKE_SOURCE_DIR}/api/tests/data/kvdrvdat_offers ${KV_DISK_PRINTER})
set_tests_properties(kvhost_disk_root PROPERTIES FIXTURES_SETUP kvhost_disk_root RESOURCE_LOCK kvhost_disk_root)
add_test(NAME kvhost_dialog_disk
  COMMAND kvhost --root ${KV_DISK_ROOT} ui dialog ${KV_DISK_PRINTER} 4029 --script ${KV_SHEETS_SAMPLES}/disk.txt)
set_tests_properties(kvhost_dialog_disk PROPERTIES FIXTURES_SETUP kvhost_disk_limit
  PASS_REGULAR_EXPRESSION "dialog 4029: result 1, accepted\n.*rdmDiskSpace: 0 -> 500\n"
  FIXTURES_REQUIRED kvhost_disk_root RESOURCE_LOCK kvhost_disk_root)
add_test(NAME kvhost_printer_disk_limit COMMAND kvhost --root ${KV_DISK_ROOT} printer show ${KV_DISK_PRINTER})
set_tests_properties(kvhost_printer_disk_limit PROPERTIES PASS_REGULAR_EXPRESSION "DiskLimit[^\n]*500"
  FIXTURES_REQUIRED "kvhost_disk_root;kvhost_disk_limit" RESOURCE_LOCK kvhost_disk_root)

# The administrator's limits on a fresh printer of a root of its own: the device sheet's advanced page
# opens the limitation dialog, the paper source is locked, and the sheet's apply writes the lock into the
# stored presets; the printer's lists then show each preset's lock key.
set(KV_LOCKS_ROOT ${CMAKE_CURRENT_BINARY_DIR}/locks_root)
kv_fresh_sheets_root(kvhost_locks ${KV_LOCKS_ROOT})
add_test(NAME kvhost_locks_tray
  COMMAND kvhost --root ${KV_LOCKS_ROOT} ui device ${KV_SHEETS_PRINTER} --script ${KV_SHEETS_SAMPLES}/lock-tray.txt)
add_test(NAME kvhost_locks_listed COMMAND kvhost --root ${KV_LOCKS_ROOT} printer lists ${KV_SHEETS_PRINTER})
set_tests_properties(kvhost_locks_tray PROPERTIES
  PASS_REGULAR_EXPRESSION "message box: [^\n]*Continue\\? -> 1\nsheet: OK\n"
  FIXTURES_REQUIRED kvhost_locks_opened FIXTURES_SETUP kvhost_locks_locked RESOURCE_LOCK kvhost_locks_root)
set_tests_properties(kvhost_locks_listed PROPERTIES
  PASS_REGULAR_EXPRESSION "presets: 2\n  0: [^\n]*\n     lock keys: dmDefaultSourceLock=[0-9]+\n  1: [^\n]*\n     lock keys: dmDefaultSourceLock=[0-9]+\n.*stamps: 3\n  0: [^\n]*\n     lock section \"Stamp0[^\"]*Lock\": [1-9][0-9]* keys\n"
  FIXTURES_REQUIRED kvhost_locks_locked RESOURCE_LOCK kvhost_locks_root)

# A preset stored through the document sheet, as most users store one: the nested preset sheet's paper
# source combo, its store button and the save dialog; `printer lists` then shows the preset. The combo's
# change once reached a module as another event's record, which wrote into the caller's frame: dead
# frames are kept, so such a write is reported.
set(KV_STORE_ROOT ${CMAKE_CURRENT_BINARY_DIR}/store_root)
kv_fresh_sheets_root(kvhost_store ${KV_STORE_ROOT})
add_test(NAME kvhost_store_preset
  COMMAND kvhost --root ${KV_STORE_ROOT} docprops ${KV_SHEETS_PRINTER} --prompt --script ${KV_SHEETS_SAMPLES}/store-preset.txt)
add_test(NAME kvhost_store_preset_listed COMMAND kvhost --root ${KV_STORE_ROOT} printer lists ${KV_SHEETS_PRINTER})
set_tests_properties(kvhost_store_preset PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_stack_use_after_return=1"
  PASS_REGULAR_EXPRESSION "sheet: OK\nanswer: 1 \\(IDOK\\)\n" FAIL_REGULAR_EXPRESSION "runtime error|AddressSanitizer"
  FIXTURES_REQUIRED kvhost_store_opened FIXTURES_SETUP kvhost_store_stored RESOURCE_LOCK kvhost_store_root)
set_tests_properties(kvhost_store_preset_listed PROPERTIES
  PASS_REGULAR_EXPRESSION "presets: 3\n[^\n]*\n[^\n]*\n  2: \"WA-1\" \"\" file "
  FIXTURES_REQUIRED kvhost_store_stored RESOURCE_LOCK kvhost_store_root)

# The host's own roads, each as a user meets it: a dialog the model lacks ends at once even with a script;
# a click on the copies spin bar's upper arrow steps 5 to 6 as a hand's click does; pictures of every page
# leave the page in front where it was, so landscape.txt finds its radio button.
add_test(NAME kvhost_dialog_missing_with_script
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root ui dialog ${KV_SHEETS_PRINTER} 999
          --script ${KV_SHEETS_SAMPLES}/cancel.txt)
set_tests_properties(kvhost_dialog_missing_with_script PROPERTIES TIMEOUT 30 WILL_FAIL TRUE)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/spin-click.txt
  "page 1002\nmouse 3333 WM_LBUTTONDBLCLK 5 5\ntype 3333 5\nkey 3333 TAB\nclick 3334 4 2\nok\n")
add_test(NAME kvhost_sheets_spin_click
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root docprops ${KV_SHEETS_PRINTER} --prompt
          --script ${CMAKE_CURRENT_BINARY_DIR}/spin-click.txt)
set_tests_properties(kvhost_sheets_spin_click PROPERTIES PASS_REGULAR_EXPRESSION "sheet: OK\n.*dmCopies: 1 -> 6\n")
add_test(NAME kvhost_sheets_landscape_pictures
  COMMAND kvhost --root ${CMAKE_CURRENT_BINARY_DIR}/sheets_root docprops ${KV_SHEETS_PRINTER} --prompt
          --script ${KV_SHEETS_SAMPLES}/landscape.txt --pictures ${CMAKE_CURRENT_BINARY_DIR}/sheets_landscape
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sheets_samples)
set_tests_properties(kvhost_sheets_landscape_pictures PROPERTIES
  PASS_REGULAR_EXPRESSION "wrote [^\n]*/4023\\.png[^\n]*\nwrote [^\n]*sheets_landscape/before\\.png [^\n]*\nwrote [^\n]*sheets_landscape/after\\.png [^\n]*\nsheet: OK\n.*dmOrientation: 1 -> 2\n")
set_tests_properties(kvhost_dialog_missing_with_script kvhost_sheets_spin_click kvhost_sheets_landscape_pictures
  PROPERTIES FIXTURES_REQUIRED "kvhost_sheets_root;kvhost_sheets_opened" RESOURCE_LOCK kvhost_sheets_root)

# A user who is not an administrator, on a root of its own: the sheets open as an application opens
# them; administering a printer is refused as "access denied", not as a missing printer.
set(KV_USER_ROOT ${CMAKE_CURRENT_BINARY_DIR}/user_root)
kv_fresh_sheets_root(kvhost_user ${KV_USER_ROOT})
add_test(NAME kvhost_user_not_admin COMMAND kvhost --root ${KV_USER_ROOT} machine set Administrator=0)
add_test(NAME kvhost_user_document
  COMMAND kvhost --root ${KV_USER_ROOT} docprops ${KV_SHEETS_PRINTER} --prompt --script ${KV_SHEETS_SAMPLES}/ok.txt)
add_test(NAME kvhost_user_lists COMMAND kvhost --root ${KV_USER_ROOT} printer lists ${KV_SHEETS_PRINTER})
add_test(NAME kvhost_user_remove_refused COMMAND kvhost --root ${KV_USER_ROOT} printer remove ${KV_SHEETS_PRINTER})
set_tests_properties(kvhost_user_not_admin PROPERTIES FIXTURES_REQUIRED kvhost_user_opened
  FIXTURES_SETUP kvhost_user_plain RESOURCE_LOCK kvhost_user_root)
set_tests_properties(kvhost_user_document PROPERTIES PASS_REGULAR_EXPRESSION "sheet: OK\nanswer: 1 \\(IDOK\\)")
set_tests_properties(kvhost_user_lists PROPERTIES PASS_REGULAR_EXPRESSION "presets: [0-9]+\n")
set_tests_properties(kvhost_user_remove_refused PROPERTIES
  PASS_REGULAR_EXPRESSION "error 5: access denied \\(the system profile says not administrator\\)")
set_tests_properties(kvhost_user_document kvhost_user_lists kvhost_user_remove_refused PROPERTIES
  FIXTURES_REQUIRED kvhost_user_plain RESOURCE_LOCK kvhost_user_root)
