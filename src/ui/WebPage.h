#pragma once

class QObject;
class QUrl;

// Opens a web address (or a local page or folder) with the desktop's opener (xdg-open), or
// with Qt's own search for a browser when there is no opener. When nothing can be opened the
// user is told so with the address to open by hand; that message comes later, from the event
// loop, once the opener has given up. `context` owns the running opener.
void OpenWebPage(const QUrl& url, QObject* context);
