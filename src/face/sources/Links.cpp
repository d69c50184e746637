/*
 * Builds the product's web address from its kind and its name, which is only lowercased, so spaces
 * or symbols in a name would reach the address unchanged.
 */
#include "face/sources/Links.h"

#include "appkit/ui/BuildFacts.h"
#include "processor/Product.h"

namespace links
{
juce::String productPage (const Product& product, bool app)
{
    const auto slug = juce::String (product.name).toLowerCase();
    const juce::String page = product.kind == ProductKind::bass ? "bass-amps" : "amps";
    return juce::String (mirelka::appkit::buildFacts::makerSite) + "/mirelka/" + page + "/" + slug + "?utm_source=" + slug
           + "&utm_medium=" + (app ? "app" : "plugin");
}
} // namespace links
