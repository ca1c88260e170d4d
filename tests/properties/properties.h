#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

// Rules stated as properties, checked on any input: by the randomised tests
// and by the coverage-guided fuzzers. Each returns a description of the
// broken rule, or nullopt when the rules hold.
namespace oplever::properties {

std::optional<std::string> checkNumericValue(const QString& text);
std::optional<std::string> checkNextBatchNumber(const QStringList& numbers);
std::optional<std::string> checkTiffNameDecoding(const QString& fileName);

} // namespace oplever::properties
