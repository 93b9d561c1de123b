#pragma once
// Text between core and Qt: core keeps UTF-8 in std::string, Qt widgets take QString.

#include <QString>

#include <string>

namespace korvi {

// UTF-8 text for a widget.
inline QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace korvi
