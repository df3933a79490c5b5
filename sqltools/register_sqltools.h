// Start-up registration of the SQL window and SQL tools: puts their window and script
// constructors into the object list window's constructor table. app/ calls it once at start.
#pragma once

void RegisterSqlToolsWindows();
