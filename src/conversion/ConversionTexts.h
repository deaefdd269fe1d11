#pragma once
// What the conversion windows write themselves, in the chosen language: a
// format's title ("to MP4"), a preset's name as the user reads it, the
// preset rows' size lines, the quality of an audio preset, the loading count,
// the counts of files and the rows' "No video" / "No audio". A preset keeps its name from the
// profile file (stored and compared as it stands); only what is shown is
// translated: a name made of words has a text in the language files under
// "ConvertPreset", keyed by its words joined ("Same as source" ->
// "ConvertPreset:SameAsSource"), and shows as it stands otherwise.
//
// Thread-safe: look-ups only.

#include "conversion/ProfilePreset.h"

#include <QString>

namespace ConversionTexts {

// "to MP4".
QString formatTitle(const QString& formatName);
// The preset's name in the chosen language.
QString presetTitle(const QString& presetName);
// The language key of a preset's name ("ConvertPreset:SameAsSource").
QString presetTitleKey(const QString& presetName);
// An audio preset's quality: lossless, its bit rate, or automatic.
QString audioQuality(const profilePreset& preset);
// The size line of a preset row: frame size or audio quality.
QString presetSizeLine(const profilePreset& preset);
// "Loading files (2/5)".
QString loadingCount(int added, int total);
// A text about a number of files, its "[#Count#]" filled: the key's form for
// one file ("Convert:FinishedTipsOne") when the count is 1, else the key's own.
QString countedText(const char* key, int count);
QString noVideo();
QString noAudio();

} // namespace ConversionTexts
