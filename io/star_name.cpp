#include "io/star_name.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "format/text_fields.h"

namespace kelvara {
namespace {

// The 88 constellations of the IAU, as abbreviated in designations.
constexpr std::array<std::string_view, 88> kConstellations = {
    "And", "Ant", "Aps", "Aqr", "Aql", "Ara", "Ari", "Aur", "Boo", "Cae", "Cam", "Cnc", "CVn",
    "CMa", "CMi", "Cap", "Car", "Cas", "Cen", "Cep", "Cet", "Cha", "Cir", "Col", "Com", "CrA",
    "CrB", "Crv", "Crt", "Cru", "Cyg", "Del", "Dor", "Dra", "Equ", "Eri", "For", "Gem", "Gru",
    "Her", "Hor", "Hya", "Hyi", "Ind", "Lac", "Leo", "LMi", "Lep", "Lib", "Lup", "Lyn", "Lyr",
    "Men", "Mic", "Mon", "Mus", "Nor", "Oct", "Oph", "Ori", "Pav", "Peg", "Per", "Phe", "Pic",
    "PsA", "Psc", "Pup", "Pyx", "Ret", "Sge", "Sgr", "Sco", "Scl", "Sct", "Ser", "Sex", "Tau",
    "Tel", "Tri", "TrA", "Tuc", "UMa", "UMi", "Vel", "Vir", "Vol", "Vul"};

// The Greek letters of Bayer designations, abbreviated as the catalogues write them; theta's
// "the" is left out, since "the Cyg binary" is far likelier in a title than theta Cygni.
constexpr std::array<std::string_view, 24> kGreekLetters = {
    "alf", "bet", "gam", "del", "eps", "zet", "eta", "iot", "kap", "lam", "mu",  "nu",
    "xi",  "ksi", "omi", "pi",  "rho", "sig", "tau", "ups", "phi", "chi", "psi", "ome"};

constexpr std::array<std::string_view, 11> kCatalogues = {
    "TIC", "KIC", "EPIC", "HD", "HIP", "TYC", "GSC", "NSVS", "2MASS", "ASASSN-V", "ZTF"};

bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The constellation's abbreviation as written in designations, for "Cyg" or "CYG".
std::string_view Constellation(std::string_view word) {
  for (std::string_view name : kConstellations) {
    if (word == name || word == Upper(name)) return name;
  }
  return {};
}

// Whether `word` is the part of a variable-star designation before the constellation.
bool IsVariableStarLetters(std::string_view word) {
  if (word.size() == 1) return word[0] >= 'R' && word[0] <= 'Z';
  if (word.size() == 2 && IsUpper(word[0]) && IsUpper(word[1]) && word[0] != 'J' &&
      word[1] != 'J') {
    // RR..RZ, ..., ZZ; AA..AZ, ..., QQ..QZ: the second letter never before the first.
    return word[1] >= word[0];
  }
  if (word.size() >= 4 && word.size() <= 6 && word[0] == 'V' &&
      std::all_of(word.begin() + 1, word.end(), IsDigit) && word[1] != '0') {
    return std::stoi(std::string(word.substr(1))) >= 335;
  }
  return false;
}

// A Bayer letter, with the number of a multiple star ("alf2").
bool IsGreekLetter(std::string_view word) {
  while (!word.empty() && IsDigit(word.back())) word.remove_suffix(1);
  return std::find(kGreekLetters.begin(), kGreekLetters.end(), word) != kGreekLetters.end();
}

// A catalogue number: digits, with the signs and separators some catalogues use between them
// ("4384-1735-1", "J123456.78+123456.7").
bool IsCatalogueNumber(std::string_view word) {
  if (word.empty()) return false;
  const std::size_t first = word[0] == 'J' ? 1 : 0;
  if (first >= word.size() || !IsDigit(word[first])) return false;
  return std::all_of(word.begin() + static_cast<std::ptrdiff_t>(first), word.end(),
                     [](char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.'; });
}

// The title's words: runs of characters between blanks, commas, colons, semicolons, quotes and
// brackets.
std::vector<std::string_view> Words(std::string_view title) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  const auto separates = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ':' || c == ';' ||
           c == '"' || c == '(' || c == ')' || c == '[' || c == ']' || c == '/';
  };
  for (std::size_t i = 0; i <= title.size(); ++i) {
    if (i == title.size() || separates(title[i])) {
      if (i > start) words.push_back(title.substr(start, i - start));
      start = i + 1;
    }
  }
  return words;
}

// The catalogue number that begins at words[i] ("TIC 123" or "TIC123"), or an empty text.
std::string CatalogueNumberAt(const std::vector<std::string_view>& words, std::size_t i) {
  for (std::string_view catalogue : kCatalogues) {
    const std::string_view word = words[i];
    if (word == catalogue && i + 1 < words.size() && IsCatalogueNumber(words[i + 1])) {
      return std::string(catalogue) + " " + std::string(words[i + 1]);
    }
    if (word.size() > catalogue.size() && word.substr(0, catalogue.size()) == catalogue &&
        IsCatalogueNumber(word.substr(catalogue.size()))) {
      return std::string(catalogue) + " " + std::string(word.substr(catalogue.size()));
    }
  }
  return {};
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Upper(a) == Upper(b);
}

}  // namespace

std::string StarDesignationIn(std::string_view title) {
  const std::vector<std::string_view> words = Words(title);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i + 1 < words.size()) {
      const std::string_view constellation = Constellation(words[i + 1]);
      if (!constellation.empty() && (IsVariableStarLetters(words[i]) || IsGreekLetter(words[i]))) {
        return std::string(words[i]) + " " + std::string(constellation);
      }
    }
    if (std::string number = CatalogueNumberAt(words, i); !number.empty()) return number;
  }
  return {};
}

std::string StarNameFromTitle(std::string_view title) {
  if (std::string designation = StarDesignationIn(title); !designation.empty()) {
    return designation;
  }
  std::string_view name = Trimmed(title);
  for (std::string_view describing : {"photometry", "observations", "data", "light curve"}) {
    if (name.size() > describing.size() &&
        EqualsNoCase(name.substr(name.size() - describing.size()), describing) &&
        name[name.size() - describing.size() - 1] == ' ') {
      name = Trimmed(name.substr(0, name.size() - describing.size()));
      break;
    }
  }
  return std::string(name);
}

}  // namespace kelvara
