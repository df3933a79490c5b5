// Start-up registration of the test-data, comparison and loader windows: puts their window and script
// constructors into the object list window's constructor table. app/ calls it once at start.
#pragma once

void RegisterDataToolsWindows();
