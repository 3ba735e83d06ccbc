// The option names that more than one place spells: each has a declaration
// text (long name, and the short letter after a comma where there is one) and
// a key under which the parsed value is read back from the variables map.
// Every other option name is a literal where it is used.
#pragma once

namespace optname {

// inline constexpr gives the whole program one copy of each array. Matching is case-sensitive, as
// the command-line style sets no case flag.
inline constexpr char kDeclAspect[] = "aspect";
inline constexpr char kDeclChangeFps[] = "changefps";
inline constexpr char kDeclClass[] = "class";
inline constexpr char kDeclCompression[] = "compression";
inline constexpr char kDeclDepth[] = "depth";
// dpxin12m and dpxout12m share their first three letters, so an abbreviation has to reach dpxi or
// dpxo; --dpx matches both and is refused as ambiguous.
inline constexpr char kDeclDpxIn12m[] = "dpxin12m";
inline constexpr char kDeclDpxOut12m[] = "dpxout12m";
inline constexpr char kDeclExrMeta[] = "exrmeta";
inline constexpr char kDeclExrThread[] = "exrthread";
inline constexpr char kDeclFlip[] = "flip";
inline constexpr char kDeclHeight[] = "height";
inline constexpr char kDeclInvOotf[] = "invootf";
inline constexpr char kDeclLedWallKelvin[] = "ledwallkelvin";
inline constexpr char kDeclLightBlend[] = "lightblend";
inline constexpr char kDeclLookProfile[] = "lookprofile";
// A complete name that is also the start of three others; the exact match wins, so --marker is not
// ambiguous.
inline constexpr char kDeclMarker[] = "marker";
inline constexpr char kDeclMarkerIntensity[] = "markerintensity";
inline constexpr char kDeclMarkerMask[] = "markermask";
inline constexpr char kDeclMarkerThickness[] = "markerthickness";
inline constexpr char kDeclMaterial[] = "material";
inline constexpr char kDeclMonitorLut[] = "monitorlut";
inline constexpr char kDeclPostLut[] = "postlut";
inline constexpr char kDeclPreLut[] = "prelut";
inline constexpr char kDeclQuality[] = "quality";
inline constexpr char kDeclRange[] = "range";
inline constexpr char kDeclRegen[] = "regen";
inline constexpr char kDeclResolution[] = "resolution";
inline constexpr char kDeclScaling[] = "scaling";
inline constexpr char kDeclSharpness[] = "sharpness";
inline constexpr char kDeclTrim[] = "trim";
// The help text says unsqueeze, but desqueeze is the name that is accepted.
inline constexpr char kDeclDesqueeze[] = "desqueeze";
// The library splits the text at the comma: video is the long name and V the letter, so --video
// DPX and -V DPX store the same entry.
inline constexpr char kDeclVideo[] = "video,V";
inline constexpr char kDeclWidth[] = "width";

// These keys must equal the long name in the matching declaration text. Nothing checks this when
// compiling, and a key that differs finds an empty entry, as if the option had not been given, so
// renaming an option means changing both constants.
inline constexpr char kAspect[] = "aspect";
inline constexpr char kChangeFps[] = "changefps";
inline constexpr char kClass[] = "class";
inline constexpr char kCompression[] = "compression";
inline constexpr char kDepth[] = "depth";
inline constexpr char kDpxIn12m[] = "dpxin12m";
inline constexpr char kDpxOut12m[] = "dpxout12m";
inline constexpr char kExrMeta[] = "exrmeta";
inline constexpr char kExrThread[] = "exrthread";
inline constexpr char kFlip[] = "flip";
inline constexpr char kHeight[] = "height";
inline constexpr char kInvOotf[] = "invootf";
inline constexpr char kLedWallKelvin[] = "ledwallkelvin";
inline constexpr char kLightBlend[] = "lightblend";
inline constexpr char kLookProfile[] = "lookprofile";
inline constexpr char kMarker[] = "marker";
inline constexpr char kMarkerIntensity[] = "markerintensity";
inline constexpr char kMarkerMask[] = "markermask";
inline constexpr char kMarkerThickness[] = "markerthickness";
inline constexpr char kMaterial[] = "material";
inline constexpr char kMonitorLut[] = "monitorlut";
inline constexpr char kPostLut[] = "postlut";
inline constexpr char kPreLut[] = "prelut";
inline constexpr char kQuality[] = "quality";
inline constexpr char kRange[] = "range";
inline constexpr char kRegen[] = "regen";
inline constexpr char kResolution[] = "resolution";
inline constexpr char kScaling[] = "scaling";
inline constexpr char kSharpness[] = "sharpness";
inline constexpr char kTrim[] = "trim";
inline constexpr char kDesqueeze[] = "desqueeze";
// Leaves out the short letter: the map stores the value under video even when -V was typed, and
// the text video,V would find nothing.
inline constexpr char kVideo[] = "video";
inline constexpr char kWidth[] = "width";

}  // namespace optname
