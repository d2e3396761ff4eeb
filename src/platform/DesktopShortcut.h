#pragma once

#include <QString>
#include <QStringList>

// The user's desktop folder: the one the desktop's user-dirs file names (XDG_DESKTOP_DIR),
// created when it is missing, or else ~/Desktop when it exists. Empty when there is none: not
// named and missing, named as the home folder itself (the desktop switched off), or it cannot
// be created.
QString DesktopFolder();

// Writes a launcher for the running program, "<title> V2017.desktop", into `folder` (an
// existing one is rewritten), executable and readable by its owner only. Returns the file
// written, or an empty text with the reason in *error, naming the path: the write failed, or
// the launcher was refused (a value with a line break or another control character, or a link
// at its place that may not be followed).
QString WriteLauncher(const QString& folder, const QString& productTitle,
                      const QString& versionText, const QString& executablePath,
                      const QString& iconPath, QString* error = nullptr);

// WriteLauncher into the desktop folder. An empty text when there is no desktop folder or the
// launcher is not written (nothing is written anywhere else then), with the reason in *error.
QString CreateDesktopShortcut(const QString& productTitle, const QString& versionText,
                              const QString& executablePath, const QString& iconPath,
                              QString* error = nullptr);

// The launcher's file contents (a Desktop Entry); an empty text when a value holds a line
// break or another control character, which would add a line or a key to the entry.
QString DesktopEntryText(const QString& name, const QString& comment, const QString& executablePath,
                         const QString& iconPath);

// The reason a desktop entry at `entryPath` is refused when one of `values` holds a line break
// or another control character; empty when none does.
QString ControlCharacterRefusal(const QString& entryPath, const QStringList& values);

// Quotes a path for an Exec line as the Desktop Entry format requires.
QString QuoteExecArgument(const QString& argument);
