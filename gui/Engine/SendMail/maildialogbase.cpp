#include "Engine/SendMail/maildialogbase.h"

#include <QRegularExpression>

namespace sendmail {

bool isValidMailAddress(const QString& address) {
  static const QRegularExpression kRule(QStringLiteral("^[_.0-9a-zA-Z-]+@([0-9a-zA-Z][0-9a-zA-Z-]+.)+[a-zA-Z-]{2,3}$"));
  // The whole text: "$" alone would also match before a final line end.
  const QRegularExpressionMatch match = kRule.match(address);
  return match.hasMatch() && match.capturedStart() == 0 && match.capturedEnd() == address.size();
}

}  // namespace sendmail
