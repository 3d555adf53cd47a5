#include "ui/replace_question.h"

#include <QFile>
#include <system_error>

#include "platform/same_file.h"
#include "ui/message_box.h"

namespace kelvara {

const KnownFile* KnownFileAt(const std::filesystem::path& target,
                             std::span<const KnownFile> known) {
  for (const KnownFile& file : known) {
    if (!file.path.empty() && SameFile(target, file.path)) return &file;
  }
  return nullptr;
}

QString ReplaceQuestion(const std::filesystem::path& target, std::span<const KnownFile> known) {
  std::error_code error;
  // A directory or a name that cannot be examined is no file to replace: the save itself then
  // says why it cannot write there.
  if (!std::filesystem::exists(target, error) || std::filesystem::is_directory(target, error)) {
    return {};
  }
  const auto nameOf = [](const std::filesystem::path& path) {
    return QFile::decodeName(path.filename().string().c_str());
  };
  // A known file reached through another name (a link) is named by its own name: that file is
  // what the save replaces.
  if (const KnownFile* file = KnownFileAt(target, known)) {
    return QStringLiteral("Replace the %1 %2?").arg(file->kind, nameOf(file->path));
  }
  return QStringLiteral("Replace %1?").arg(nameOf(target));
}

bool AskToReplace(QWidget* parent, const std::filesystem::path& target,
                  std::span<const KnownFile> known) {
  const QString question = ReplaceQuestion(target, known);
  return question.isEmpty() || AskKelvaraQuestion(parent, question);
}

}  // namespace kelvara
