# The model test of the driver's kept state: the printers' lists driven in this process through the
# interface library's own functions (its static form), the way its dialogs change them.
file(GLOB KV_MODEL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
if(TARGET kvui)
  kv_gtest(model_tests SOURCES ${KV_MODEL_TESTS} LIBS kvui kvplatform COST 50)
endif()
if(TARGET model_tests)
  # The printers are installed from the built driver set.
  add_dependencies(model_tests kv_run)
endif()
