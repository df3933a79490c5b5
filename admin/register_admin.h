// Start-up registration of the database, storage, session and job windows: puts their window and
// script constructors into the object list window's constructor table and their tool windows
// into the main window's tool-window table. app/ calls it once at start.
#pragma once

void RegisterAdminWindows();
