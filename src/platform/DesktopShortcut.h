#pragma once

#include <QString>

// The user's desktop folder: the one the desktop's user-dirs file names (XDG_DESKTOP_DIR),
// created when it is missing, or else ~/Desktop when it exists. Empty when there is none: not
// named and missing, named as the home folder itself (the desktop switched off), or it cannot
// be created.
QString DesktopFolder();

// Writes a launcher for the running program, "<title> V2017.desktop", into `folder` (an
// existing one is rewritten). Returns the file written, or an empty text with the reason in
// *error.
QString WriteLauncher(const QString& folder, const QString& productTitle,
                      const QString& versionText, const QString& executablePath,
                      const QString& iconPath, QString* error = nullptr);

// WriteLauncher into the desktop folder; an empty text when there is no desktop folder or the
// file cannot be written (nothing is written anywhere else then).
QString CreateDesktopShortcut(const QString& productTitle, const QString& versionText,
                              const QString& executablePath, const QString& iconPath,
                              QString* error = nullptr);

// The launcher's file contents (a Desktop Entry), exposed for tests.
QString DesktopEntryText(const QString& name, const QString& comment, const QString& executablePath,
                         const QString& iconPath);

// Quotes a path for an Exec line as the Desktop Entry format requires.
QString QuoteExecArgument(const QString& argument);
