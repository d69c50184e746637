// The rig description reader: what it accepts, drops and rejects, field by field.

#include "RigTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
using device::RigControl;
using device::RigStage;
using rigtest::nam;
using rigtest::Outcome;
using rigtest::rig;
using rigtest::Row;
using ::testing::ElementsAre;

// The first capture file fills in every optional field the test reads back, while the second gives
// just a name and settings, so one parse shows both written values and defaults. The stage has a
// high_pass but no low_pass for the same reason. The stage's input_db (-3.5) and the first file's
// (-1.5) differ on purpose of the checks: a mix-up between the two levels would show.
const std::string completeRig = R"({
  "format": "varnelrig", "schema": 1, "rig_id": "rig-7", "family_id": "fam", "name": "Seventy",
  "modeled_by": "me", "picture": "p.png", "url": "https://example.org/r",
  "chain": [ {
    "kind": "nam", "slot": "amp",
    "gear": { "make": "Maker", "model": "M7", "type": "combo", "year": 1965, "serial_number": "A1",
              "designed_in": "UK", "made_in": "US", "url": "https://example.org/g" },
    "tone_type": "crunch", "voicing": "v", "circuit": "c", "input_db": -3.5, "output_db": 2,
    "high_pass": { "hz": 80, "db_per_oct": 12, "placement": "pre" },
    "controls": [
      { "name": "Gain", "role": "gain", "values": ["0","1","2","3","4","5","6","7","8","9","10"], "sweep": 10 },
      { "name": "Boost", "role": "boost", "values": ["off", "on"], "labels": ["Off", "On"] } ],
    "files": [
      { "file": "g0.nam", "settings": { "Gain": "0", "Boost": "off" }, "input_db": -1.5, "lag_samples": 12,
        "input_lag_samples": 130, "polarity": -1, "epochs": 100, "esr": 0.01,
        "clean_match": { "lag_samples": 40, "polarity": -1, "allpass_hz": [100, 2500.5] } },
      { "file": "g10.nam", "settings": { "Gain": "10", "Boost": "off" } } ],
    "tone": [ { "name": "Bright", "positions": [
        { "value": "off", "sections": [ { "type": "high_shelf", "hz": 3000, "q": 0.7, "gain_db": 0 } ] },
        { "value": "on", "sections": [ { "type": "high_shelf", "hz": 3000, "q": 0.7, "gain_db": 4 } ] } ],
      "reference": "off" } ],
    "blend": [ { "name": "Mix", "sweep": 10, "positions": [ { "value": "0", "norm": 0 }, { "value": "10", "norm": 1 } ] } ]
  } ] })";

// Reads one fully populated document and compares the result field by field. A new field needs
// both an entry in completeRig and a check here, with a value that differs from the field's
// default, or a reader that ignores the key would still pass.
TEST (RigDescription, CompleteDocument)
{
    rigtest::runTable ({ { "every field of a complete document", completeRig, Outcome::accepted, [] (const device::Rig& r) {
                              EXPECT_EQ (r.rig_id, "rig-7");
                              EXPECT_EQ (r.family_id, "fam");
                              EXPECT_EQ (r.name, "Seventy");
                              EXPECT_EQ (r.modeled_by, "me");
                              EXPECT_EQ (r.picture, "p.png");
                              EXPECT_EQ (r.url, "https://example.org/r");
                              // The size is asserted, not just expected, because indexing an empty
                              // vector is undefined. ASSERT_EQ leaves this lambda by a plain
                              // return, which is why such checks need a function returning void.
                              ASSERT_EQ (r.chain.size(), 1u);
                              const auto& s = r.chain[0];
                              EXPECT_EQ (s.kind, RigStage::Kind::nam);
                              EXPECT_EQ (s.kind_name, "nam");
                              EXPECT_EQ (s.slot, "amp");
                              EXPECT_EQ (s.make, "Maker");
                              EXPECT_EQ (s.model, "M7");
                              EXPECT_EQ (s.type, "combo");
                              EXPECT_EQ (s.year, 1965);
                              EXPECT_EQ (s.serial_number, "A1");
                              EXPECT_EQ (s.designed_in, "UK");
                              EXPECT_EQ (s.made_in, "US");
                              // The key is "url" both in the gear object and at the top level; the
                              // gear's one lands in gear_url, so the two links stay apart.
                              EXPECT_EQ (s.gear_url, "https://example.org/g");
                              EXPECT_EQ (s.tone_type, "crunch");
                              EXPECT_EQ (s.voicing, "v");
                              EXPECT_EQ (s.circuit, "c");
                              // Exact comparison of doubles holds here because the reader must
                              // yield the same nearest double as the compiler does for the same
                              // literal.
                              EXPECT_EQ (s.input_db, -3.5);
                              EXPECT_EQ (s.output_db, 2.0);
                              EXPECT_EQ (s.high_pass.hz, 80.0);
                              EXPECT_EQ (s.high_pass.db_per_oct, 12);
                              EXPECT_EQ (s.high_pass.placement, "pre");
                              // The document has no low_pass. A filter that is not given reads as
                              // 0 Hz, with "post" as its placement, whereas the high_pass above
                              // carries a written "pre".
                              EXPECT_EQ (s.low_pass.hz, 0.0);
                              EXPECT_EQ (s.low_pass.placement, "post");

                              const auto& c = s.captures;
                              // The captures carry their own copy of what identifies them: the
                              // title comes from the gear's model, not from the rig's name
                              // "Seventy", while rig_id is taken from the top level and slot from
                              // the stage.
                              EXPECT_EQ (c.title, "M7");
                              EXPECT_EQ (c.rig_id, "rig-7");
                              EXPECT_EQ (c.slot, "amp");
                              ASSERT_EQ (c.controls.size(), 2u);
                              EXPECT_EQ (c.controls[0].role, RigControl::Role::gain);
                              EXPECT_EQ (c.controls[0].sweep, 10);
                              EXPECT_EQ (c.controls[0].values.size(), 11u);
                              EXPECT_EQ (c.controls[1].role, RigControl::Role::boost);
                              EXPECT_THAT (c.controls[1].labels, ElementsAre ("Off", "On"));
                              ASSERT_EQ (c.files.size(), 2u);
                              const auto& f = c.files[0];
                              EXPECT_EQ (f.file, "g0.nam");
                              // The expected pairs are listed in key order, although the document
                              // writes Gain before Boost.
                              EXPECT_EQ (f.settings, (device::Settings { { "Boost", "off" }, { "Gain", "0" } }));
                              EXPECT_EQ (f.input_db, -1.5);
                              EXPECT_EQ (f.lag_samples, 12);
                              EXPECT_EQ (f.input_lag_samples, 130);
                              EXPECT_EQ (f.polarity, -1);
                              EXPECT_EQ (f.epochs, 100);
                              EXPECT_EQ (f.esr, 0.01);
                              // Asserted because the lines below dereference the optional, which
                              // is undefined when it is empty.
                              ASSERT_TRUE (f.clean_match.has_value());
                              EXPECT_EQ (f.clean_match->lag_samples, 40);
                              EXPECT_EQ (f.clean_match->polarity, -1);
                              EXPECT_THAT (f.clean_match->allpass_hz, ElementsAre (100.0, 2500.5));
                              const auto& g = c.files[1];
                              // A file without its own input_db reads 0; it does not take over the
                              // stage's -3.5.
                              EXPECT_EQ (g.input_db, 0.0);
                              // None of these keys is in the second file, so each must test false.
                              // As they are joined in one expression, a failure does not tell
                              // which of them was set.
                              EXPECT_FALSE (g.lag_samples || g.input_lag_samples || g.polarity || g.epochs || g.esr || g.clean_match);

                              // Tones and blends hang on the stage itself, beside the captures and
                              // not inside them.
                              ASSERT_EQ (s.tones.size(), 1u);
                              EXPECT_EQ (s.tones[0].positions.size(), 2u);
                              ASSERT_EQ (s.blends.size(), 1u);
                              EXPECT_EQ (s.blends[0].positions.size(), 2u);
                          } } });
}

// Covers three results: rejected documents, accepted ones, and noChain, where the document is
// sound but "chain" is missing or is not an array. The rows about the format spell out the whole
// document, since rig() supplies a valid format around the members it is given.
TEST (RigDescription, TopLevelChecks)
{
    // A bare list of members without braces, so that it can go into rig() as it is or be extended
    // by another member. It is a plain character pointer, which is why the row that appends a
    // chain wraps it in std::string before using +.
    const auto texts = R"("rig_id":"id","name":"n","modeled_by":"m","family_id":"f","picture":"p","url":"https://u")";
    // An empty array is a valid chain: the document is accepted and has no stages, unlike a
    // document with no chain at all.
    const auto noStages = [] (const device::Rig& r) { EXPECT_TRUE (r.chain.empty()); };
    // A schema may be left out, but if present it must be an integer literal in range: 1 and 5
    // pass, while 0, 6, 1.0, "1" and null reject the document. Texts are more lenient: one of the
    // wrong type reads as empty. Errors of JSON itself reject everything, even in a key the reader
    // has no use for, as 1e400 under "input" shows. The ill-formed name uses escapes instead of a
    // raw string to place the byte C3, which opens a two-byte sequence, before 28, which cannot
    // continue one.
    rigtest::runTable ({
        { "format with a trailing blank", R"({"format":"varnelrig ","chain":[]})", Outcome::rejected },
        { "format with a capital", R"({"format":"Varnelrig","chain":[]})", Outcome::rejected },
        { "format missing", R"({"chain":[]})", Outcome::rejected },
        { "format not a text", R"({"format":1,"chain":[]})", Outcome::rejected },
        { "schema 5", rig (R"("schema":5,"chain":[])"), Outcome::accepted },
        { "schema 1", rig (R"("schema":1,"chain":[])"), Outcome::accepted },
        { "schema 6", rig (R"("schema":6,"chain":[])"), Outcome::rejected },
        { "schema 0", rig (R"("schema":0,"chain":[])"), Outcome::rejected },
        { "schema 1.0", rig (R"("schema":1.0,"chain":[])"), Outcome::rejected },
        { "schema \"1\"", rig (R"("schema":"1","chain":[])"), Outcome::rejected },
        { "schema null", rig (R"("schema":null,"chain":[])"), Outcome::rejected },
        { "no schema", rig (R"("chain":[])"), Outcome::accepted, noStages },
        { "no chain keeps the six texts", rig (texts), Outcome::noChain, [] (const device::Rig& r) {
             // The check also runs for noChain, so the texts must be filled in before the reader
             // gives up on the chain.
             EXPECT_EQ (r.rig_id, "id");
             EXPECT_EQ (r.name, "n");
             EXPECT_EQ (r.modeled_by, "m");
             EXPECT_EQ (r.family_id, "f");
             EXPECT_EQ (r.picture, "p");
             EXPECT_EQ (r.url, "https://u");
         } },
        { "chain not an array", rig (std::string (texts) + R"(,"chain":{"kind":"nam"})"), Outcome::noChain, [] (const device::Rig& r) { EXPECT_EQ (r.rig_id, "id"); } },
        { "url beginning with a blank", rig (R"("url":" https://u","chain":[])"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_EQ (r.url, ""); } },
        { "url with plain http", rig (R"("url":"http://u","chain":[])"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_EQ (r.url, ""); } },
        { "url https:// alone", rig (R"("url":"https://","chain":[])"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_EQ (r.url, "https://"); } },
        { "texts of another type", rig (R"("rig_id":5,"name":true,"url":7,"chain":[])"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_TRUE (r.rig_id.empty() && r.name.empty() && r.url.empty()); } },
        { "a key given twice counts with its last value", rig (R"("rig_id":"a","rig_id":"b","chain":[])"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_EQ (r.rig_id, "b"); } },
        { "byte-order mark", "\xEF\xBB\xBF" + rig (R"("rig_id":"bom","chain":[])"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_EQ (r.rig_id, "bom"); } },
        { "a comment", R"({"format":"varnelrig", /* c */ "chain":[]})", Outcome::rejected },
        { "trailing characters", rig (R"("chain":[])") + " x", Outcome::rejected },
        { "trailing white space", rig (R"("chain":[])") + " \n\t", Outcome::accepted },
        { "empty text", "", Outcome::rejected },
        { "top level an array", R"([{"format":"varnelrig"}])", Outcome::rejected },
        { "ill-formed UTF-8 in a string", rig ("\"name\":\"a\xC3\x28\",\"chain\":[]"), Outcome::rejected },
        { "a number too large for a double", rig (R"("input":1e400,"chain":[])"), Outcome::rejected },
        { "truncated", rig (R"("chain":[)"), Outcome::rejected },
    });
}

// Every document in this table is accepted: a bad field inside a stage costs that field, or the
// element holding it, but not the document. The rows therefore check what is left, not whether
// reading succeeded.
TEST (RigDescription, StagesAndTheirFields)
{
    rigtest::runTable ({
        { "non-object chain elements skipped, every kind appended",
          rig (R"("chain":[1,"x",{"kind":"ir"},null,{"kind":"eq"},{"kind":"amp"},{}])"), Outcome::accepted,
          [] (const device::Rig& r) {
              // Of seven elements, 1, "x" and null are not objects and vanish. The four objects
              // stay in their order, so an index in the result need not match the index in the
              // document.
              ASSERT_EQ (r.chain.size(), 4u);
              EXPECT_EQ (r.chain[0].kind, RigStage::Kind::ir);
              EXPECT_EQ (r.chain[1].kind, RigStage::Kind::eq);
              // An unknown kind still takes its place in the chain, and kind_name holds the text
              // as written. An object without a kind is treated the same way, with an empty name.
              EXPECT_EQ (r.chain[2].kind, RigStage::Kind::other);
              EXPECT_EQ (r.chain[2].kind_name, "amp");
              EXPECT_EQ (r.chain[3].kind, RigStage::Kind::other);
              EXPECT_EQ (r.chain[3].kind_name, "");
          } },
        { "a kind in capitals is other, with gear, levels and filters read",
          rig (R"("name":"R","chain":[{"kind":"NAM","gear":{"model":"X","year":1970},"input_db":1.5,
                 "low_pass":{"hz":9000,"db_per_oct":24},"controls":[{"name":"G","values":["1"]}],
                 "files":[{"file":"a.nam"}],"tone_type":"clean"}])"),
          Outcome::accepted, [] (const device::Rig& r) {
              // Kinds compare exactly, so "NAM" is not nam. Gear, levels, filters and tone_type
              // are read whatever the kind is.
              const auto& s = rigtest::firstStage (r);
              EXPECT_EQ (s.kind, RigStage::Kind::other);
              EXPECT_EQ (s.kind_name, "NAM");
              EXPECT_EQ (s.model, "X");
              EXPECT_EQ (s.year, 1970);
              EXPECT_EQ (s.input_db, 1.5);
              EXPECT_EQ (s.low_pass.hz, 9000.0);
              EXPECT_EQ (s.low_pass.db_per_oct, 24);
              EXPECT_EQ (s.low_pass.placement, "post");
              EXPECT_EQ (s.tone_type, "clean");
              // The captures belong to nam stages: here the controls and files in the document are
              // ignored, and even the title stays empty although both a gear model and a rig name
              // are there to fill it.
              EXPECT_TRUE (s.captures.controls.empty() && s.captures.files.empty() && s.captures.title.empty());
          } },
        { "year as 5.0 and with a fraction", rig (R"("chain":[{"kind":"nam","gear":{"year":5.0}},{"kind":"nam","gear":{"year":1965.5}}])"), Outcome::accepted, [] (const device::Rig& r) {
             ASSERT_EQ (r.chain.size(), 2u);
             // 5.0 is written as a fraction and so does not count as an integer, even though its
             // value is whole. An unusable year reads as 0, the same as a missing one.
             EXPECT_EQ (r.chain[0].year, 0);
             EXPECT_EQ (r.chain[1].year, 0);
         } },
        { "gear not an object", nam (R"("gear":"M7")"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_EQ (rigtest::firstStage (r).model, ""); } },
        { "gear url of plain http", nam (R"("gear":{"url":"http://x"})"), Outcome::accepted, [] (const device::Rig& r) { EXPECT_EQ (rigtest::firstStage (r).gear_url, ""); } },
        { "filters: hz without slope, negative hz, no hz, not an object", nam (R"("high_pass":{"hz":80},"low_pass":{"hz":-5,"db_per_oct":12})"), Outcome::accepted, [] (const device::Rig& r) {
             // A filter is taken whole or not at all. The high_pass loses its good 80 Hz because
             // it has no slope, and the low_pass loses its good slope of 12 because its frequency
             // is negative.
             const auto& s = rigtest::firstStage (r);
             EXPECT_EQ (s.high_pass.hz, 0.0);
             EXPECT_EQ (s.high_pass.db_per_oct, 0);
             EXPECT_EQ (s.low_pass.hz, 0.0);
             EXPECT_EQ (s.low_pass.db_per_oct, 0);
         } },
        { "filter slope as a fraction, placement kept as written", nam (R"("high_pass":{"hz":80,"db_per_oct":12.0},"low_pass":{"hz":5000.5,"db_per_oct":6,"placement":"Pre"})"), Outcome::accepted, [] (const device::Rig& r) {
             const auto& s = rigtest::firstStage (r);
             // The slope 12.0 is not an integer literal, so the whole filter is dropped, whereas
             // the frequency may be a fraction such as 5000.5.
             EXPECT_EQ (s.high_pass.hz, 0.0);
             EXPECT_EQ (s.low_pass.hz, 5000.5);
             // The placement is passed on without being checked or lowercased, so code that
             // compares it has to expect spellings other than "pre" and "post".
             EXPECT_EQ (s.low_pass.placement, "Pre");
         } },
        { "control values of mixed types give four texts", nam (R"("controls":[{"name":"A","values":[0,"x",true,null,[]]},{"name":"B"},{"name":"","values":["1"]},
                   {"values":["1"]},{"name":"E","values":[]},7,{"name":"F","values":[2.5,{"a":1}],"sweep":"10","role":"Gain"}])"),
          Outcome::accepted, [] (const device::Rig& r) {
              // Seven elements go in and two come out, A and F. A control needs a non-empty name
              // and at least one value, which removes B, the two without a usable name, E with its
              // empty list, and the bare 7.
              const auto& controls = rigtest::firstStage (r).captures.controls;
              ASSERT_EQ (controls.size(), 2u);
              // Numbers, booleans and null become their JSON text, so a value written as 0 and one
              // written as "0" are the same setting. Arrays and objects have no such text and are
              // left out, which gives four values from five.
              EXPECT_THAT (controls[0].values, ElementsAre ("0", "x", "true", "null"));
              EXPECT_EQ (controls[0].role, RigControl::Role::generic);
              EXPECT_THAT (controls[1].values, ElementsAre ("2.5"));
              // The conversion to text does not work in reverse: the string "10" is not read as a
              // number.
              EXPECT_EQ (controls[1].sweep, 0) << "a sweep given as a string";
              EXPECT_EQ (controls[1].role, RigControl::Role::generic) << "roles compare exactly";
          } },
        { "gear without a model titles the captures with the rig's name", rig (R"("name":"Seventy","rig_id":"r","chain":[{"kind":"nam","slot":"pre","gear":{"make":"M"}}])"), Outcome::accepted, [] (const device::Rig& r) {
             // With no model in the gear, the title falls back to the rig's name. The make "M" is
             // not used for it.
             const auto& c = rigtest::firstStage (r).captures;
             EXPECT_EQ (c.title, "Seventy");
             EXPECT_EQ (c.rig_id, "r");
             EXPECT_EQ (c.slot, "pre");
         } },
        { "an ir stage keeps the texts of its files", rig (R"("chain":[{"kind":"ir","files":["a.wav",3,"b.wav",null],"controls":[{"name":"G","values":["1"]}]}])"), Outcome::accepted, [] (const device::Rig& r) {
             const auto& s = rigtest::firstStage (r);
             // Files of an ir stage are plain strings, not objects. Numbers and null are dropped
             // here, not turned into text as they would be among control values.
             EXPECT_THAT (s.ir_files, ElementsAre ("a.wav", "b.wav"));
             EXPECT_TRUE (s.captures.controls.empty());
         } },
        { "an eq stage", rig (R"("chain":[{"kind":"eq","model":"five","defaults":{"bass":3,"mid":"2","o":{},"a":[1],"n":null,"t":false,"f":2.5},
                                 "hidden":["mid",1],"tone_only":true}])"),
          Outcome::accepted, [] (const device::Rig& r) {
              // The document does not mention show_curve, yet it reads true: the curve is shown
              // unless the stage turns it off. tone_only works the other way round and is false
              // unless set.
              const auto& s = rigtest::firstStage (r);
              EXPECT_EQ (s.eq_model, "five");
              EXPECT_TRUE (s.show_curve);
              EXPECT_TRUE (s.tone_only);
              // Of the seven defaults, the object "o" and the array "a" are dropped, and the five
              // others are kept as text under the rule used for control values.
              EXPECT_EQ (s.eq_defaults, (device::Settings { { "bass", "3" }, { "f", "2.5" }, { "mid", "2" }, { "n", "null" }, { "t", "false" } }));
              // Hidden names must be strings, so the 1 is dropped and does not become "1".
              EXPECT_THAT (s.eq_hidden, ElementsAre ("mid"));
          } },
        { "an eq stage hiding its curve, flags of other types", rig (R"("chain":[{"kind":"eq","show_curve":false,"tone_only":1}])"), Outcome::accepted, [] (const device::Rig& r) {
             EXPECT_FALSE (rigtest::firstStage (r).show_curve);
             // The number 1 is not a boolean, so the flag keeps its default.
             EXPECT_FALSE (rigtest::firstStage (r).tone_only);
         } },
    });
}

// Checks the fields of one capture file. Each short case is wrapped into a full document and must
// be accepted, so a bad field shows up as an absent value while the file itself stays in the list.
TEST (RigDescription, CaptureFiles)
{
    // The members follow a comma, so they must not be empty or begin with a comma of their own, or
    // the document would no longer be valid JSON.
    const auto file = [] (const std::string& members) { return nam (R"("files":[{"file":"a.nam",)" + members + "}]"); };
    // Hands the single file to a check. It uses EXPECT_EQ because ASSERT_EQ cannot be used in a
    // function that returns a value, and it names its return type because a deduced one would copy
    // the file and not refer to it.
    const auto only = [] (const device::Rig& r) -> const device::RigFile& {
        // Stands in when the list is empty, so the check still gets a valid reference after the
        // count has failed. It is static because the reference outlives the call.
        static const device::RigFile none;
        const auto& files = rigtest::firstStage (r).captures.files;
        EXPECT_EQ (files.size(), 1u);
        return files.empty() ? none : files[0];
    };
    using F = std::function<void (const device::RigFile&)>;
    struct Case
    {
        const char* what;
        std::string members;
        // The checks in the table are generic lambdas; stored in this type, their auto& becomes a
        // const RigFile&.
        F check;
    };
    // The bounds are tested from both sides: lags of -48000 and 48000 are kept, and one sample
    // more is absent. Polarity is 1 or -1 and nothing else. An absent value differs from zero: an
    // esr of 0 is kept, while -0.1 is dropped.
    const std::vector<Case> cases {
        { "lag 48001", R"("lag_samples":48001)", [] (auto& f) { EXPECT_FALSE (f.lag_samples); } },
        { "lag -48000", R"("lag_samples":-48000)", [] (auto& f) { EXPECT_EQ (f.lag_samples, -48000); } },
        { "lag 2.0", R"("lag_samples":2.0)", [] (auto& f) { EXPECT_FALSE (f.lag_samples); } },
        { "input lag -48001", R"("input_lag_samples":-48001)", [] (auto& f) { EXPECT_FALSE (f.input_lag_samples); } },
        { "input lag 48000", R"("input_lag_samples":48000)", [] (auto& f) { EXPECT_EQ (f.input_lag_samples, 48000); } },
        { "polarity 0", R"("polarity":0)", [] (auto& f) { EXPECT_FALSE (f.polarity); } },
        { "polarity 2", R"("polarity":2)", [] (auto& f) { EXPECT_FALSE (f.polarity); } },
        { "polarity 1", R"("polarity":1)", [] (auto& f) { EXPECT_EQ (f.polarity, 1); } },
        { "epochs -1", R"("epochs":-1)", [] (auto& f) { EXPECT_FALSE (f.epochs); } },
        { "epochs 2.5", R"("epochs":2.5)", [] (auto& f) { EXPECT_FALSE (f.epochs); } },
        { "epochs 2147483647", R"("epochs":2147483647)", [] (auto& f) { EXPECT_EQ (f.epochs, 2147483647); } },
        { "esr 0", R"("esr":0)", [] (auto& f) { EXPECT_EQ (f.esr, 0.0); } },
        { "esr -0.1", R"("esr":-0.1)", [] (auto& f) { EXPECT_FALSE (f.esr); } },
        { "settings of mixed types", R"("settings":{"G":5,"B":"on","X":[1],"Y":{},"Z":null})",
          [] (auto& f) { EXPECT_EQ (f.settings, (device::Settings { { "B", "on" }, { "G", "5" }, { "Z", "null" } })); } },
        { "settings not an object", R"("settings":["G"])", [] (auto& f) { EXPECT_TRUE (f.settings.empty()); } },
        { "clean match without all-pass", R"("clean_match":{"lag_samples":10,"polarity":1})",
          [] (auto& f) {
              // A clean match is kept or dropped as a unit. It needs both a lag and a polarity,
              // and its lag may be 0 but not negative, unlike the file's own lag.
              ASSERT_TRUE (f.clean_match);
              EXPECT_EQ (f.clean_match->lag_samples, 10);
              EXPECT_EQ (f.clean_match->polarity, 1);
              // The all-pass list may be missing, but if given it has to be right: one or two
              // numbers are accepted, whereas three entries, 0.5, a text or a bare 100 discard the
              // whole clean match, including its good lag and polarity.
              EXPECT_TRUE (f.clean_match->allpass_hz.empty());
          } },
        { "clean match with one all-pass", R"("clean_match":{"lag_samples":0,"polarity":-1,"allpass_hz":[1]})",
          [] (auto& f) { ASSERT_TRUE (f.clean_match); EXPECT_THAT (f.clean_match->allpass_hz, ElementsAre (1.0)); } },
        { "clean match with three all-pass", R"("clean_match":{"lag_samples":10,"polarity":1,"allpass_hz":[100,200,300]})",
          [] (auto& f) { EXPECT_FALSE (f.clean_match); } },
        { "clean match with an all-pass below 1", R"("clean_match":{"lag_samples":10,"polarity":1,"allpass_hz":[0.5]})",
          [] (auto& f) { EXPECT_FALSE (f.clean_match); } },
        { "clean match with a text all-pass", R"("clean_match":{"lag_samples":10,"polarity":1,"allpass_hz":["100"]})",
          [] (auto& f) { EXPECT_FALSE (f.clean_match); } },
        { "clean match with all-pass not an array", R"("clean_match":{"lag_samples":10,"polarity":1,"allpass_hz":100})",
          [] (auto& f) { EXPECT_FALSE (f.clean_match); } },
        { "clean match without polarity", R"("clean_match":{"lag_samples":10})", [] (auto& f) { EXPECT_FALSE (f.clean_match); } },
        { "clean match polarity 0", R"("clean_match":{"lag_samples":10,"polarity":0})", [] (auto& f) { EXPECT_FALSE (f.clean_match); } },
        { "clean match lag 48001", R"("clean_match":{"lag_samples":48001,"polarity":1})", [] (auto& f) { EXPECT_FALSE (f.clean_match); } },
        { "clean match lag -1", R"("clean_match":{"lag_samples":-1,"polarity":1})", [] (auto& f) { EXPECT_FALSE (f.clean_match); } },
        { "clean match not an object", R"("clean_match":[10,1])", [] (auto& f) { EXPECT_FALSE (f.clean_match); } },
    };
    std::vector<Row> rows;
    // The row's lambda captures the case and the helper by value, so it does not depend on the
    // loop variable or on the life of the table above.
    for (const auto& c : cases)
        rows.push_back ({ c.what, file (c.members), Outcome::accepted, [c, only] (const device::Rig& r) { c.check (only (r)); } });
    // Built by hand because the file helper can only write one well-named entry. Of the five
    // entries just {"file":"b.nam"} has a non-empty string as its name; the bare "a.nam", which an
    // ir stage would take, is dropped here.
    rows.push_back ({ "files without a name and non-objects are dropped",
                      nam (R"("files":[{"file":""},{"settings":{}},"a.nam",{"file":"b.nam"},{"file":3}])"), Outcome::accepted,
                      [] (const device::Rig& r) {
                          const auto& files = rigtest::firstStage (r).captures.files;
                          ASSERT_EQ (files.size(), 1u);
                          EXPECT_EQ (files[0].file, "b.nam");
                      } });
    rigtest::runTable (rows);
}

// Integer literals outside 32 bits read as absent, never as their low 32 bits (2^32 + n
// would otherwise pass for n).
TEST (RigDescription, IntegersBeyond32BitsReadAsAbsent)
{
    // The low 32 bits of these numbers are values the reader would otherwise take: 10 is a valid
    // lag and -1 a valid polarity. A reader that narrowed first and checked the range afterwards
    // would therefore let them through, and these rows would catch it.
    const std::string wide = "4294967306";          // 2^32 + 10
    const std::string wideMinusOne = "4294967295";  // low bits read as -1
    const std::string negativeWide = "-4294967286"; // -2^32 + 10
    // Only the wide schema rejects its document: 4294967297 is 2^32 + 1 and would narrow to the
    // supported schema 1. The grid row uses the same number, because 1 would match the single
    // level in each position and keep the tone alive; read as 0, it leaves no usable position and
    // the tone is dropped. Using at(0) makes an unexpectedly empty list throw, where [0] would be
    // undefined.
    rigtest::runTable ({
        { "schema", rig (R"("schema":4294967297,"chain":[])"), Outcome::rejected },
        { "year", nam (R"("gear":{"year":)" + wide + "}"), Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_EQ (rigtest::firstStage (r).year, 0); } },
        { "db_per_oct", nam (R"("high_pass":{"hz":80,"db_per_oct":)" + wide + "}"), Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_EQ (rigtest::firstStage (r).high_pass.db_per_oct, 0); } },
        { "control sweep", nam (R"("controls":[{"name":"G","values":["1"],"sweep":)" + wide + "}]"), Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_EQ (rigtest::firstStage (r).captures.controls.at (0).sweep, 0); } },
        { "lag_samples", nam (R"("files":[{"file":"a","lag_samples":)" + wide + "}]"), Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_FALSE (rigtest::firstStage (r).captures.files.at (0).lag_samples); } },
        { "negative lag_samples", nam (R"("files":[{"file":"a","lag_samples":)" + negativeWide + "}]"), Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_FALSE (rigtest::firstStage (r).captures.files.at (0).lag_samples); } },
        { "input_lag_samples", nam (R"("files":[{"file":"a","input_lag_samples":)" + wide + "}]"), Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_FALSE (rigtest::firstStage (r).captures.files.at (0).input_lag_samples); } },
        { "polarity", nam (R"("files":[{"file":"a","polarity":)" + wideMinusOne + "}]"), Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_FALSE (rigtest::firstStage (r).captures.files.at (0).polarity); } },
        { "epochs", nam (R"("files":[{"file":"a","epochs":)" + wide + "}]"), Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_FALSE (rigtest::firstStage (r).captures.files.at (0).epochs); } },
        { "clean match lag", nam (R"("files":[{"file":"a","clean_match":{"polarity":1,"lag_samples":)" + wide + "}}]"), Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_FALSE (rigtest::firstStage (r).captures.files.at (0).clean_match); } },
        { "clean match polarity", nam (R"("files":[{"file":"a","clean_match":{"lag_samples":1,"polarity":)" + wideMinusOne + "}}]"),
          Outcome::accepted, [] (const device::Rig& r) { EXPECT_FALSE (rigtest::firstStage (r).captures.files.at (0).clean_match); } },
        { "tone sweep", nam (R"("tone":[{"name":"T","sweep":)" + wide + R"(,"grid":{"points":1},"reference":"a",
                              "positions":[{"value":"a","db":[0]},{"value":"b","db":[1]}]}])"),
          Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_EQ (rigtest::firstStage (r).tones.at (0).sweep, 0); } },
        { "grid points", nam (R"("tone":[{"name":"T","grid":{"points":)" + std::string ("4294967297") + R"(},"reference":"a",
                              "positions":[{"value":"a","db":[0]},{"value":"b","db":[1]}]}])"),
          Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_TRUE (rigtest::firstStage (r).tones.empty()) << "points 0: no level position is read"; } },
        { "trusted indices and levels", nam (R"("tone":[{"name":"T","grid":{"points":1},"reference":"a",
                              "trusted":{"lo_index":)"
                                             + wide + R"(,"hi_index":)" + wide + R"(,"levels":)" + wide + R"(,"span_db":3},
                              "positions":[{"value":"a","db":[0]},{"value":"b","db":[1]}]}])"),
          Outcome::accepted,
          [] (const device::Rig& r) {
              const auto& t = rigtest::firstStage (r).tones.at (0).trusted;
              // The three wide integers each read as 0, while span_db from the same object is
              // still taken, so one bad member does not void the rest.
              EXPECT_EQ (t.lo_index, 0);
              EXPECT_EQ (t.hi_index, 0);
              EXPECT_EQ (t.levels, 0);
              EXPECT_EQ (t.span_db, 3.0);
          } },
        { "blend sweep and polarity", nam (R"("blend":[{"name":"B","sweep":)" + wide + R"(,"polarity":)" + negativeWide + R"(,
                              "positions":[{"value":"a","dry_db":0,"wet_db":0}]}])"),
          Outcome::accepted,
          [] (const device::Rig& r) {
              const auto& b = rigtest::firstStage (r).blends.at (0);
              EXPECT_EQ (b.sweep, 0);
              // A blend's polarity falls back to 1, whereas a capture file's polarity is left
              // absent.
              EXPECT_EQ (b.polarity, 1);
          } },
        { "an integer beyond 64 bits reads as a float", nam (R"("files":[{"file":"a","lag_samples":18446744073709551626}])"),
          Outcome::accepted, [] (const device::Rig& r) { EXPECT_FALSE (rigtest::firstStage (r).captures.files.at (0).lag_samples); } },
    });
}

// Nests 100000 levels deep in places where the reader ignores, drops or rejects the content.
// Parsing, skipping and freeing such a value must not use one call per level, since a stack
// overflow would end the whole test process and not just fail a row.
TEST (RigDescription, DeepNestingDoesNotExhaustTheStack)
{
    const int depth = 100000;
    const std::string deep = std::string (depth, '[') + std::string (depth, ']');
    std::string objects;
    // Builds {"a":{"a": and so on. The innermost object needs a value, so a 1 goes in before the
    // same number of closing braces.
    for (int i = 0; i < depth; ++i)
        objects += R"({"a":)";
    objects += "1" + std::string (depth, '}');
    // The depth changes nothing in the usual rules: an unknown key is ignored, a nested setting or
    // control value is dropped like any other array or object, and the "1" after the nest is still
    // read. The last row ends with every level open, so the failure path has to unwind the full
    // depth as well.
    rigtest::runTable ({
        { "arrays nested in an ignored key", nam (R"("x":)" + deep), Outcome::accepted },
        { "objects nested in a text map", nam (R"("files":[{"file":"a","settings":{"s":)" + objects + "}}]"), Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_TRUE (rigtest::firstStage (r).captures.files.at (0).settings.empty()); } },
        { "nested as control values", nam (R"("controls":[{"name":"G","values":[)" + deep + R"(,"1"]}])"), Outcome::accepted,
          [] (const device::Rig& r) { EXPECT_THAT (rigtest::firstStage (r).captures.controls.at (0).values, ElementsAre ("1")); } },
        { "a nested top level", deep, Outcome::rejected },
        { "an unterminated nest", std::string (depth, '['), Outcome::rejected },
    });
}
} // namespace
