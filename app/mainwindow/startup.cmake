# Start-up, shutdown, the instance hand-off and the follow-up timers.
target_sources(tabrelle_mainwindow_rules PRIVATE ${CMAKE_CURRENT_LIST_DIR}/startup_rules.cpp)
target_sources(tabrelle_mainwindow PRIVATE ${CMAKE_CURRENT_LIST_DIR}/startup_windows.cpp)
target_link_libraries(tabrelle_mainwindow PUBLIC tabrelle_splash tabrelle_versionwarn tabrelle_stopload
  tabrelle_favorites tabrelle_history_window tabrelle_hotkeys tabrelle_transfers tabrelle_login tabrelle_update
  tabrelle_history_index tabrelle_shell_assoc tabrelle_ssubtmr)
tabrelle_test(mainwindow_startup_rules_test SOURCES startup_rules_test.cpp LIBS tabrelle_mainwindow_rules)

