# kvhost api: the driver API's status items tried as a new user would, on a new machine each: a printer of
# the model, and one added with the test data file that offers the features the model lacks.
foreach(case model offers watermark chapters)
  add_test(NAME kvhost_api_status_${case}
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/api_status_try.sh ${case} $<TARGET_FILE:kvhost> ${CMAKE_SOURCE_DIR})
  set_tests_properties(kvhost_api_status_${case} PROPERTIES ENVIRONMENT "KV_MODULE_DIR=${KV_MODULE_DIR}")
endforeach()
