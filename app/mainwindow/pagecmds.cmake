# The form's the File menu's page commands and the page context menus.
target_sources(tabrelle_mainwindow PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frmVelmora_pagecmds.cpp)
