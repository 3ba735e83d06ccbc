// The notification mails' HTML templates and the one way their
// placeholders ("$SourceFileName" and the like) are filled: every value is
// HTML-escaped, so a "<" or "&" in a path shows as text and never becomes
// markup.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace mailtemplate {

// Resource names of the two templates.
inline constexpr const char* kStateMail = ":/Mail/mail.html";
inline constexpr const char* kCloseMail = ":/Mail/mail_close.html";

// Registers the templates' resources (once).
void initMailResources();
// The template's text (UTF-8); empty when the resource is missing.
QString load(const char* resource);

using Values = QList<std::pair<QString, QString>>;

// Replaces every occurrence (case-sensitive) of each placeholder in one
// pass over the text: a value is never searched for further placeholders.
// values are escaped with toHtmlEscaped; markup (rows built from another
// template) is put in as it is. Where two placeholders begin at the same
// place the longer one is taken.
QString fill(const QString& text, const Values& values, const Values& markup = {});

// The rows that replace "$ClipItems" in the close mail: one
// <tr><td class="item_left">N</td><td class="item_right">path</td></tr> per
// source path, N counting from 1, the path escaped.
QString closeRows(const QStringList& sourcePaths);

}  // namespace mailtemplate
