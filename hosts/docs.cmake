# The documents' examples run as written: every ```sh block of README.md and of each file in docs/, in
# order, on a fresh set-up in a folder laid out like the project's (tests/doc_examples.sh). A new example
# is checked without a new test. Each document has a folder of its own, and the README and the manual run
# once more one after the other in one folder.
file(GLOB KV_DOCUMENTS RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/*.md)
foreach(doc ${KV_DOCUMENTS})
  get_filename_component(name ${doc} NAME_WE)
  add_test(NAME docs_examples_${name}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/doc_examples.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/doc_examples/${name} ${doc})
  set_tests_properties(docs_examples_${name} PROPERTIES COST 5000 PASS_REGULAR_EXPRESSION "example lines passed\n"
    FAIL_REGULAR_EXPRESSION "runtime error|AddressSanitizer|FAILED")
endforeach()
# A reader follows the README and then the manual in one checkout: the manual's examples keep to a root
# of their own, whatever the README's left. The checkout is one where the reader has followed them
# before: the examples neither link nor write the reader's machine roots.
add_test(NAME docs_examples_README_then_manual
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/doc_examples_used_checkout.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/doc_examples/README_then_manual README.md docs/kvhost.md)
set_tests_properties(docs_examples_README_then_manual PROPERTIES COST 5000 PASS_REGULAR_EXPRESSION "example lines passed\n"
  FAIL_REGULAR_EXPRESSION "runtime error|AddressSanitizer|FAILED")

# Every command kvhost --help lists answers --help (and help COMMAND) from the manual, naming each option
# its source reads; zarndump likewise.
add_test(NAME kvhost_help_names_every_option
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/help_names_options.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:kvhost>
          $<TARGET_FILE:zarndump>)
set_tests_properties(kvhost_help_names_every_option PROPERTIES PASS_REGULAR_EXPRESSION "every command's help names its options")
