# Printer-data records as another program may have left them: lock data, custom media, font lists, font
# substitution and the bidi state, read into a settings context.
kv_fuzz_common_sources(kv_fuzz_printer_data_sources)
kv_fuzz_target(printer_data ${CMAKE_CURRENT_LIST_DIR}/printer_data_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus/printer_data
               LIBS kvcommon INSTRUMENT ${kv_fuzz_printer_data_sources})
add_dependencies(printer_data_replay kv_model_data)
