#pragma once

#include <QString>
#include <QStringList>

// Writes a desktop launcher for the running program: "<title> V2017.desktop" in the desktop
// folder (an existing one is rewritten), executable and readable by its owner only. Returns
// the file written, or an empty text when there is no desktop folder or the file cannot be
// written; nothing is written anywhere else then. When the launcher is refused (a value with a
// line break or another control character, or a link at its place that may not be followed),
// *refusal gets the reason, naming the path.
QString CreateDesktopShortcut(const QString& productTitle, const QString& versionText,
                              const QString& executablePath, const QString& iconPath,
                              QString* refusal = nullptr);

// The launcher's file contents (a Desktop Entry); an empty text when a value holds a line
// break or another control character, which would add a line or a key to the entry.
QString DesktopEntryText(const QString& name, const QString& comment, const QString& executablePath,
                         const QString& iconPath);

// The reason a desktop entry at `entryPath` is refused when one of `values` holds a line break
// or another control character; empty when none does.
QString ControlCharacterRefusal(const QString& entryPath, const QStringList& values);

// Quotes a path for an Exec line as the Desktop Entry format requires.
QString QuoteExecArgument(const QString& argument);
