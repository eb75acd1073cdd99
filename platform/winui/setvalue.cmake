# Values set in code that run the control's own Click or Change.
target_sources(tabrelle_winui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/setvalue.cpp)
tabrelle_test(setvalue_gui_test LABEL gui SOURCES setvalue_gui_test.cpp LIBS tabrelle_winui tabrelle_testsupport_wx)
