#pragma once
// The windows' measures are kept in twips, the unit their layout was drawn in: 15 to a pixel at
// the usual 96 dots per inch (Qt scales pixels for denser screens itself).
namespace stampview {

constexpr int twips(int t) { return (t + 7) / 15; }

}  // namespace stampview
