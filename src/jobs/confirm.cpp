/*
 * Turns a recipe's confirm setting, a flag or a text, into the question asked before it runs, or
 * none.
 */
#include "jobs/confirm.hpp"

#include "base/text.hpp"

namespace pelk {

std::optional<std::string> confirm_prompt(const Recipe& recipe) {
  if (!recipe.confirm) return std::nullopt;
  std::string default_question = to_lower(recipe.name) + "? fr?";
  if (const bool* flag = std::get_if<bool>(&*recipe.confirm))
    return *flag ? std::optional<std::string>(default_question) : std::nullopt;

  // The setting must hold text here, since the flag case has already returned above.
  std::string text = trim(std::get<std::string>(*recipe.confirm));
  std::string word = to_lower(text);
  if (word.empty() || word == "no" || word == "off" || word == "false") return std::nullopt;
  if (word == "on" || word == "yes" || word == "true") return default_question;
  return text;
}

}  // namespace pelk
