# Settings files: arbitrary bytes as a settings file restored into a settings context with each kind
# of transfer (through the common or the interface library's builds), then offered to the admission
# tests and converted. The settings model and the configuration and rule code these reach are
# instrumented for the fuzzer.
if(TARGET kvui)
kv_fuzz_common_sources(kv_fuzz_settings_file_sources)
list(APPEND kv_fuzz_settings_file_sources ${CMAKE_SOURCE_DIR}/ui/entry/ui_settings_file.cpp)
kv_fuzz_target(settings_file ${CMAKE_CURRENT_LIST_DIR}/settings_file_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/settings_file
               LIBS kvui INCLUDES ${CMAKE_SOURCE_DIR}/ui ${CMAKE_SOURCE_DIR}/ui/entry
               INSTRUMENT ${kv_fuzz_settings_file_sources})
endif()
