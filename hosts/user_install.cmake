# Per-user installation on a terminal server, each on its own fresh machine root: a user's copy of the
# driver INI through his document calls and a driver upgrade, and a new printer of a server taking the
# server's configuration through the maker's status service.
add_test(NAME kvhost_ts_user_copy
  COMMAND ${CMAKE_COMMAND} -DKVHOST=$<TARGET_FILE:kvhost> -DROOT=${CMAKE_CURRENT_BINARY_DIR}/ts_user_root
          "-DPRINTER=KAVRO Lumeta QT M8350 ZARN" -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/ts_user_copy.cmake)
set_tests_properties(kvhost_ts_user_copy PROPERTIES PASS_REGULAR_EXPRESSION
  "bob's copy: stamped [0-9]+, version 8\\.63, with the printer's section and lists\nsecond call: nothing written\nafter the upgrade: bob's copy stamped [0-9]+")
add_test(NAME kvhost_remote_first_setup
  COMMAND ${CMAKE_COMMAND} -DKVHOST=$<TARGET_FILE:kvhost> -DROOT=${CMAKE_CURRENT_BINARY_DIR}/remote_setup_root
          "-DDRIVER=KAVRO Lumeta QT M8350 ZARN" -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/remote_first_setup.cmake)
set_tests_properties(kvhost_remote_first_setup PROPERTIES PASS_REGULAR_EXPRESSION
  "set-up fetched the server's files into the cache folder\ndocument properties copied the lists into the user's driver INI")
