# The form's the File menu's page commands and the page context menus.
# What decides is window-free (pagecmds_rules).
tabrelle_library(tabrelle_pagecmds_rules SOURCES pagecmds_rules.cpp)
target_sources(tabrelle_mainwindow PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frmVelmora_pagecmds.cpp)
target_link_libraries(tabrelle_mainwindow PUBLIC tabrelle_pagecmds_rules)

tabrelle_test(pagecmds_rules_test SOURCES pagecmds_rules_test.cpp LIBS tabrelle_pagecmds_rules)
