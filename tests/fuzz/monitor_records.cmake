# The status monitor's records handed to the status-data library: its 'd' and 'h' forms converted into
# the printer-information record, flattened, and turned into a query.
file(GLOB kv_fuzz_monitor_records_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/statusdata/*.cpp)
kv_fuzz_target(monitor_records ${CMAKE_CURRENT_LIST_DIR}/monitor_records_fuzz.cpp
               ${CMAKE_CURRENT_LIST_DIR}/corpus/monitor_records LIBS kvstatusdata INCLUDES ${CMAKE_SOURCE_DIR}
               INSTRUMENT ${kv_fuzz_monitor_records_sources})
