#pragma once

#include <QString>

// Writes a desktop launcher for the running program: "<title> V2017.desktop" in the desktop
// folder (an existing one is rewritten). Returns the file written, or an empty text when there
// is no desktop folder or the file cannot be written; nothing is written anywhere else then.
QString CreateDesktopShortcut(const QString& productTitle, const QString& versionText,
                              const QString& executablePath, const QString& iconPath);

// The launcher's file contents (a Desktop Entry), exposed for tests.
QString DesktopEntryText(const QString& name, const QString& comment, const QString& executablePath,
                         const QString& iconPath);

// Quotes a path for an Exec line as the Desktop Entry format requires.
QString QuoteExecArgument(const QString& argument);
