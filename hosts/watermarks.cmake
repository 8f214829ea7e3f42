# Watermarks, font substitution and the margin dialog, tried as a new user would on a machine root of
# their own whose font list is fixed, so that the lists and pictures do not depend on the host's fonts.
set(KV_WM_ROOT ${CMAKE_CURRENT_BINARY_DIR}/watermarks_root)
set(KV_WM_PRINTER "KAVRO Lumeta QT M8350 ZARN")
set(KV_WM_SAMPLES ${CMAKE_CURRENT_SOURCE_DIR}/kvhost/samples/ui)
set(KV_WM_OUT ${CMAKE_CURRENT_BINARY_DIR}/watermarks_samples)
file(MAKE_DIRECTORY ${KV_WM_OUT})
add_test(NAME kvhost_wm_clean COMMAND ${CMAKE_COMMAND} -E rm -rf ${KV_WM_ROOT})
set_tests_properties(kvhost_wm_clean PROPERTIES FIXTURES_SETUP kvhost_wm_empty RESOURCE_LOCK kvhost_wm_root)
add_test(NAME kvhost_wm_setup COMMAND kvhost setup --root ${KV_WM_ROOT})
add_test(NAME kvhost_wm_fonts COMMAND kvhost --root ${KV_WM_ROOT} machine set FixedFonts=1)
set_tests_properties(kvhost_wm_setup PROPERTIES FIXTURES_REQUIRED kvhost_wm_empty FIXTURES_SETUP kvhost_wm_installed
  RESOURCE_LOCK kvhost_wm_root)
set_tests_properties(kvhost_wm_fonts PROPERTIES FIXTURES_REQUIRED kvhost_wm_installed FIXTURES_SETUP kvhost_wm_ready
  RESOURCE_LOCK kvhost_wm_root)

# A face mapped to a printer font in the device's font substitution dialog; OK keeps the new table.
add_test(NAME kvhost_wm_subst
  COMMAND kvhost --root ${KV_WM_ROOT} ui dialog ${KV_WM_PRINTER} 1009 --device
          --script ${KV_WM_SAMPLES}/subst.txt --png fonts.png --png-dir pictures
  WORKING_DIRECTORY ${KV_WM_OUT})
set_tests_properties(kvhost_wm_subst PROPERTIES
  PASS_REGULAR_EXPRESSION "wrote fonts\\.png \\([0-9]+ x [0-9]+\\)\n.*wrote pictures/subst\\.png [^\n]*\n.*dialog 1009: result 1, accepted\n")
# A text stamp made on the Edit page is stored with the printer's stamps.
add_test(NAME kvhost_wm_text_stamp
  COMMAND kvhost --root ${KV_WM_ROOT} ui document ${KV_WM_PRINTER} --script ${KV_WM_SAMPLES}/text-stamp.txt --png-dir pictures
  WORKING_DIRECTORY ${KV_WM_OUT})
set_tests_properties(kvhost_wm_text_stamp PROPERTIES
  PASS_REGULAR_EXPRESSION "wrote pictures/text-stamp\\.png \\([0-9]+ x [0-9]+\\)\n.*sheet: OK\n")
add_test(NAME kvhost_wm_text_stamp_stored COMMAND kvhost --root ${KV_WM_ROOT} exc ${KV_WM_PRINTER} watermarks text)
set_tests_properties(kvhost_wm_text_stamp_stored PROPERTIES PASS_REGULAR_EXPRESSION "FOR REVIEW"
  DEPENDS kvhost_wm_text_stamp)
# The margin dialog: the model's binding margins are on the edit page, so the dialog is not offered.
add_test(NAME kvhost_wm_margins
  COMMAND kvhost --root ${KV_WM_ROOT} ui dialog ${KV_WM_PRINTER} 1024 --png margins.png
  WORKING_DIRECTORY ${KV_WM_OUT})
set_tests_properties(kvhost_wm_margins PROPERTIES
  PASS_REGULAR_EXPRESSION "dialog 1024 is not offered on this printer with these settings")
set_tests_properties(kvhost_wm_subst kvhost_wm_text_stamp kvhost_wm_text_stamp_stored kvhost_wm_margins PROPERTIES
  FIXTURES_REQUIRED "kvhost_wm_installed;kvhost_wm_ready" RESOURCE_LOCK kvhost_wm_root)
