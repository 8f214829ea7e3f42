// The document settings an application sets itself (paper, orientation, copies, resolution, colour, the
// document's title), as the commands that act as an application take them from the command line.
#pragma once
#include <string>
#include <vector>

#include "kvplat/devmode.h"

namespace kvhost {

// The public DEVMODE fields the user asked for; dmFields says which.
struct PublicFields {
  DEVMODEW dm{};
  std::u16string title = u"kvhost sample job";
  // A custom size's whole sides in tenths of a millimetre (0 when none was asked): a length beyond the
  // 16-bit public field reaches the driver through its private part.
  long customWidth = 0, customLength = 0;
};

// A decimal number within [low, high].
bool ParseNumber(const std::string& text, long low, long high, long* out);
// One settings option at args[*i] (its value after it): 1 taken, 0 not a settings option, -1 bad value
// (*error says why).
int ParseSetting(const std::vector<std::string>& args, size_t* i, PublicFields* f, std::string* error);
// The asked public fields over a DEVMODE.
void MergePublicFields(const DEVMODEW& asked, DEVMODEW* dm);
// The same, and an asked custom size's whole sides into the DEVMODE's private part (as far as its
// dmSize + dmDriverExtra reach), so a roll's banner longer than the public length field holds is asked whole.
void MergePublicFields(const PublicFields& asked, DEVMODEW* dm);

}  // namespace kvhost
