/*
 * Turns the text of an update manifest into an UpdateOffer, or into a message naming the first
 * problem found. The version and the optional fields are read from the top level, then the
 * package's url and signature from the object chosen for the platform. The signature is only
 * carried along as text and is not verified here.
 */
#include "updater/manifest.h"

#include "text/json.h"

#include "text/json_input.h"

namespace norvu {

namespace {

// `where` is added only to the message for a missing key, to tell which object lacked it.
std::expected<std::string, std::string> text_field(const Json& object, const char* key, std::string_view where) {
  auto it = object.find(key);
  if (it == object.end()) return std::unexpected("the update manifest has no `" + std::string(key) + "`" + std::string(where));
  if (!it->is_string()) return std::unexpected("the update manifest's `" + std::string(key) + "` is not a string");
  return it->get<std::string>();
}

}  // namespace

std::expected<UpdateOffer, std::string> parse_manifest(std::string_view body, std::string_view platform) {
  auto parsed_doc = parse_outside_json(body);
  if (!parsed_doc || !parsed_doc->is_object())
    return std::unexpected(std::string("the update manifest is not a JSON object"));
  const Json& doc = *parsed_doc;

  UpdateOffer offer;
  auto version = text_field(doc, "version", "");
  if (!version) return std::unexpected(version.error());
  auto parsed = SemVer::parse(*version);
  if (!parsed) return std::unexpected("the update manifest's version is invalid: " + parsed.error());
  offer.version = std::move(*version);
  offer.parsed = std::move(*parsed);

  // A null `notes` counts as absent, while another non-string type refuses the manifest.
  if (auto it = doc.find("notes"); it != doc.end() && !it->is_null()) {
    if (!it->is_string()) return std::unexpected(std::string("the update manifest's `notes` is not a string"));
    offer.notes = it->get<std::string>();
  }
  // Checked for its type alone; the date is not kept in the offer.
  if (auto it = doc.find("pub_date"); it != doc.end() && !it->is_null() && !it->is_string())
    return std::unexpected(std::string("the update manifest's `pub_date` is not a string"));

  // Points into parsed_doc, which lives to the end of the function. Once `platforms` exists it
  // decides alone: a missing entry is an error even if the top level has a url.
  const Json* package = &doc;
  std::string where;
  if (auto platforms = doc.find("platforms"); platforms != doc.end()) {
    if (!platforms->is_object()) return std::unexpected(std::string("the update manifest's `platforms` is not an object"));
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end() || !entry->is_object())
      return std::unexpected("the update manifest has no package for the platform `" + std::string(platform) + "`");
    package = &*entry;
    where = " for the platform `" + std::string(platform) + "`";
  } else if (!doc.contains("url")) {
    return std::unexpected("the update manifest has no package for the platform `" + std::string(platform) + "`");
  }
  auto url = text_field(*package, "url", where);
  if (!url) return std::unexpected(url.error());
  auto signature = text_field(*package, "signature", where);
  if (!signature) return std::unexpected(signature.error());
  if (!url->starts_with("https://") && !url->starts_with("http://"))
    return std::unexpected("the update manifest's package address is not an HTTP or HTTPS URL: " + *url);
  offer.url = std::move(*url);
  offer.signature = std::move(*signature);
  return offer;
}

}  // namespace norvu
