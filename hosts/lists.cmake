# kvhost printer lists and the file dialogs through kvhost ui dialog, on the root the sheets' tests set up:
# the lists a new printer has, settings files saved and loaded back, two of them opened at once (the
# folder then remembered) and a picture chosen for an image stamp.
set(KV_LISTS_ROOT ${CMAKE_CURRENT_BINARY_DIR}/sheets_root)
set(KV_LISTS_SAMPLES ${CMAKE_CURRENT_SOURCE_DIR}/kvhost/samples/ui)
set(KV_LISTS_PRINTER "KAVRO Lumeta QT M8350 ZARN")
set(KV_LISTS_DOCUMENTS "C:\\\\Users\\\\user\\\\Documents")
add_test(NAME kvhost_lists_new_printer COMMAND kvhost --root ${KV_LISTS_ROOT} printer lists ${KV_LISTS_PRINTER})
set_tests_properties(kvhost_lists_new_printer PROPERTIES PASS_REGULAR_EXPRESSION
  "stamps: 3\n  0: kind 1 \"CONFIDENTIAL\"\n.*custom sizes: 10\n  0: \"Roll A0 x 2 m\" 841\\.0 x 2000\\.0 mm, tray 7, orientation 1\n.*  9: \"Square 900 mm\" 900\\.0 x 900\\.0 mm")
add_test(NAME kvhost_dialog_save_load
  COMMAND kvhost --root ${KV_LISTS_ROOT} ui dialog ${KV_LISTS_PRINTER} 4002 --script ${KV_LISTS_SAMPLES}/save-load.txt)
set_tests_properties(kvhost_dialog_save_load PROPERTIES FIXTURES_SETUP kvhost_lists_saved PASS_REGULAR_EXPRESSION
  "dialog 4002: result 1, accepted\nfile dialog kept: ${KV_LISTS_DOCUMENTS}\\\\first\\.rst [^\n]*\ndialog 4002: result 1, accepted\nfile dialog kept: [^\n]*second\\.rst [^\n]*\ndialog 4002: result 1, accepted\nfile dialog kept: [^\n]*first\\.rst ")
add_test(NAME kvhost_dialog_open_two
  COMMAND kvhost --root ${KV_LISTS_ROOT} ui dialog ${KV_LISTS_PRINTER} 4001 --script ${KV_LISTS_SAMPLES}/open-two.txt
          --png ${CMAKE_CURRENT_BINARY_DIR}/sheets_samples/open.png)
set_tests_properties(kvhost_dialog_open_two PROPERTIES FIXTURES_SETUP kvhost_lists_opened PASS_REGULAR_EXPRESSION
  "wrote [^\n]*open\\.png \\([0-9]+ x [0-9]+\\)\ndialog 4001: result 1, accepted\nfile dialog kept: ${KV_LISTS_DOCUMENTS}\\|first\\.rst\\|second\\.rst \\(first name at 24\\)\nno setting changed")
add_test(NAME kvhost_lists_remembered COMMAND kvhost --root ${KV_LISTS_ROOT} printer lists ${KV_LISTS_PRINTER})
set_tests_properties(kvhost_lists_remembered PROPERTIES PASS_REGULAR_EXPRESSION "remembered folders:\n  OpenFilePath: ${KV_LISTS_DOCUMENTS}\n")
add_test(NAME kvhost_dialog_picture_copy
  COMMAND ${CMAKE_COMMAND} -E copy ${KV_LISTS_SAMPLES}/stamp.bmp ${KV_LISTS_ROOT}/c/Users/user/Documents/stamp.bmp)
set_tests_properties(kvhost_dialog_picture_copy PROPERTIES FIXTURES_SETUP kvhost_lists_picture)
add_test(NAME kvhost_dialog_pick_bmp
  COMMAND kvhost --root ${KV_LISTS_ROOT} ui dialog ${KV_LISTS_PRINTER} 4003 --script ${KV_LISTS_SAMPLES}/pick-bmp.txt
          --png ${CMAKE_CURRENT_BINARY_DIR}/sheets_samples/picture.png)
set_tests_properties(kvhost_dialog_pick_bmp PROPERTIES PASS_REGULAR_EXPRESSION
  "dialog 4003: result 1, accepted\nfile dialog kept: ${KV_LISTS_DOCUMENTS}\\\\stamp\\.bmp \\(first name at 24\\)\nwdmWmImage: \"\" -> \"${KV_LISTS_DOCUMENTS}\\\\stamp\\.bmp\"\n")
# Each on the set-up root after the printer's first opening; the later steps after the earlier ones.
set(KV_LISTS_BASE "kvhost_sheets_root;kvhost_sheets_opened")
foreach(row kvhost_lists_new_printer kvhost_dialog_save_load "kvhost_dialog_open_two|kvhost_lists_saved"
        "kvhost_lists_remembered|kvhost_lists_opened" kvhost_dialog_picture_copy
        "kvhost_dialog_pick_bmp|kvhost_lists_picture")
  string(REPLACE "|" ";" parts "${row}")
  list(POP_FRONT parts name)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${KV_LISTS_BASE};${parts}" RESOURCE_LOCK kvhost_sheets_root)
endforeach()

# A colour profile added as a new user does it: the add dialog names it, the profile file dialog refuses
# a file that is not a profile of this printer (its message, the dialog kept open) and takes one that
# is; the printer's lists then show the profile. The model's printer prints black and white only and
# offers no profiles: the profiles are added on a printer of its own driver name whose data offers colour.
set(KV_LISTS_COLOUR "Colour plotter")
add_test(NAME kvhost_dialog_profile_files
  COMMAND sh -c "cp \"$0\" \"$1\" \"$2/c/Users/user/Documents/\" && mkdir -p \"$2/c/data\" && cp \"$3\" \"$2/c/data/kvoffers.dat\" && \"$4\" --root \"$2\" printer add \"$5\" --driver \"$5\" --install --data 'C:\\data\\kvoffers.dat'"
          ${KV_LISTS_SAMPLES}/plain.kcm ${KV_LISTS_SAMPLES}/proof.kcm ${KV_LISTS_ROOT}
          ${CMAKE_SOURCE_DIR}/api/tests/data/kvdrvdat_offers $<TARGET_FILE:kvhost> ${KV_LISTS_COLOUR})
set_tests_properties(kvhost_dialog_profile_files PROPERTIES FIXTURES_SETUP kvhost_lists_profile_files
  FIXTURES_REQUIRED kvhost_sheets_root RESOURCE_LOCK kvhost_sheets_root)
add_test(NAME kvhost_dialog_add_profile
  COMMAND kvhost --root ${KV_LISTS_ROOT} ui dialog ${KV_LISTS_COLOUR} 4010 --script ${KV_LISTS_SAMPLES}/add-profile.txt
          --png ${CMAKE_CURRENT_BINARY_DIR}/sheets_samples/profiles.png)
set_tests_properties(kvhost_dialog_add_profile PROPERTIES FIXTURES_SETUP kvhost_lists_profile_added
  PASS_REGULAR_EXPRESSION "wrote [^\n]*profiles\\.png \\([0-9]+ x [0-9]+\\)\nmessage box: [^\n]*not a colour profile of this printer[^\n]*-> 1\ndialog 4010: result 1, accepted\n"
  FIXTURES_REQUIRED "${KV_LISTS_BASE};kvhost_lists_profile_files" RESOURCE_LOCK kvhost_sheets_root)
add_test(NAME kvhost_lists_profile COMMAND kvhost --root ${KV_LISTS_ROOT} printer lists ${KV_LISTS_COLOUR})
set_tests_properties(kvhost_lists_profile PROPERTIES
  PASS_REGULAR_EXPRESSION "colour-matching profiles: 1\n  0: \"Proof\" file \"${KV_LISTS_DOCUMENTS}\\\\proof\\.kcm\"\n"
  FIXTURES_REQUIRED "${KV_LISTS_BASE};kvhost_lists_profile_added" RESOURCE_LOCK kvhost_sheets_root)
