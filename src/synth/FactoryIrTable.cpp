/*
 * Keeps two constant tables of the factory impulse responses, the present names and the former
 * ones, which correspond by row number alone. An old name is brought up to date by finding its row
 * in the second table and reading the same row of the first. Inserting, removing or moving a row
 * in one table without the other would pair old names with the wrong responses.
 */
#include "synth/FactoryIrTable.h"

// Built once and shared by all callers; initialisation of a local static is thread-safe, so no
// call needs to come first.
const std::array<FactoryIr, 31>& factoryIrTable()
{
    // Each row's index equals its position and has to stay so, since it is also the cab_ir choice.
    // The file number cannot be computed from it: row 20 has file 21, row 21 starts again at 02 in
    // another group, and that group skips 05, so row 23 has 04 and row 24 has 06. With fewer than
    // 31 rows this would still compile, leaving null texts at the end.
    static const std::array<FactoryIr, 31> table { {
        { 0, "Other", "COMET TAIL", "01-comet-tail.wav", false },
        { 1, "Other", "SOLAR WIND", "02-solar-wind.wav", false },
        { 2, "Other", "NEBULA DRIFT", "03-nebula-drift.wav", false },
        { 3, "Other", "GAS GIANT", "04-gas-giant.wav", false },
        { 4, "Other", "ICE MOON", "05-ice-moon.wav", false },
        { 5, "Other", "ORBIT DECAY", "06-orbit-decay.wav", false },
        { 6, "Other", "STAR NURSERY", "07-star-nursery.wav", false },
        { 7, "Other", "QUASAR GLOW", "08-quasar-glow.wav", false },
        { 8, "Other", "WHITE DWARF", "09-white-dwarf.wav", false },
        { 9, "Other", "PARSEC", "10-parsec.wav", false },
        { 10, "Other", "METEOR SHOWER", "11-meteor-shower.wav", false },
        { 11, "Other", "PLANET FORGE", "12-planet-forge.wav", false },
        { 12, "Other", "ECLIPSE", "13-eclipse.wav", false },
        { 13, "Other", "AURORA BAND", "14-aurora-band.wav", false },
        { 14, "Other", "LAGRANGE POINT", "15-lagrange-point.wav", false },
        { 15, "Other", "STARDUST", "16-stardust.wav", false },
        { 16, "Other", "ROCHE LIMIT", "17-roche-limit.wav", false },
        { 17, "Other", "MAGNETAR", "18-magnetar.wav", false },
        { 18, "Other", "ZODIAC LIGHT", "19-zodiac-light.wav", false },
        { 19, "Other", "TIDAL LOCK", "20-tidal-lock.wav", false },
        { 20, "Other", "SUPERNOVA", "21-supernova.wav", false },
        { 21, "Deep Field", "DARK MATTER", "02-dark-matter.wav", false },
        { 22, "Deep Field", "ION CAVITY", "03-ion-cavity.wav", false },
        { 23, "Deep Field", "EVENT HORIZON", "04-event-horizon.wav", false },
        { 24, "Deep Field", "CORONAL FLARE", "06-coronal-flare.wav", false },
        { 25, "Deep Field", "BROWN DWARF", "07-brown-dwarf.wav", false },
        { 26, "Deep Field", "ACCRETION GAP", "08-accretion-gap.wav", false },
        { 27, "Deep Field", "DUST CLOUD", "09-dust-cloud.wav", false },
        { 28, "Deep Field", "BLUE SHIFT", "10-blue-shift.wav", false },
        { 29, "Deep Field", "RED GIANT", "11-red-giant.wav", false },
        { 30, "Deep Field", "PULSAR BEAM", "12-pulsar-beam.wav", false },
    } };
    // The table lives until the program ends, so callers may keep the reference or pointers to its
    // rows.
    return table;
}

// Rows 0 to 20 differ from the present table in display name and file but keep their group; rows
// 21 to 30 differ in group alone. Row 0 thus leads from "01-cookie-monster.wav" to
// "01-comet-tail.wav", while for row 21 a path built from the former group changes its folder and
// keeps "02-dark-matter.wav".
const std::array<FormerFactoryIr, 31>& formerFactoryIrNames()
{
    // The names the factory impulse responses shipped with before they had names of our own,
    // row for row; states and presets saved then still name them.
    static const std::array<FormerFactoryIr, 31> table { {
        { "Other", "COOKIE MONSTER", "01-cookie-monster.wav" },
        { "Other", "DARTH GENOCIDER", "02-darth-genocider.wav" },
        { "Other", "KITTEN SLAYER", "03-kitten-slayer.wav" },
        { "Other", "KAIJU TAMER", "04-kaiju-tamer.wav" },
        { "Other", "ICEBURN SUICIDE", "05-iceburn-suicide.wav" },
        { "Other", "VERTICAL LIP STABBER", "06-vertical-lip-stabber.wav" },
        { "Other", "MANSLAUGHTER JOE", "07-manslaughter-joe.wav" },
        { "Other", "BIG BUBBA", "08-big-bubba.wav" },
        { "Other", "DEVILS CUNNILINGUS", "09-devils-cunnilingus.wav" },
        { "Other", "OCTOBER 32TH", "10-october-32th.wav" },
        { "Other", "WUMBO", "11-wumbo.wav" },
        { "Other", "WORLD COLLIDER", "12-world-collider.wav" },
        { "Other", "CANNIBAL CHOIR", "13-cannibal-choir.wav" },
        { "Other", "CATHODE RAY FLESHBURN", "14-cathode-ray-fleshburn.wav" },
        { "Other", "IMPALER JIM", "15-impaler-jim.wav" },
        { "Other", "NACHO GUACAMOLE", "16-nacho-guacamole.wav" },
        { "Other", "PICKLE PUNISHER", "17-pickle-punisher.wav" },
        { "Other", "WASABI WARRIOR", "18-wasabi-warrior.wav" },
        { "Other", "PESTO PALADIN", "19-pesto-paladin.wav" },
        { "Other", "DON SPINACIO", "20-don-spinacio.wav" },
        { "Other", "KILL DILL", "21-kill-dill.wav" },
        { "Orange PPC212V", "DARK MATTER", "02-dark-matter.wav" },
        { "Orange PPC212V", "ION CAVITY", "03-ion-cavity.wav" },
        { "Orange PPC212V", "EVENT HORIZON", "04-event-horizon.wav" },
        { "Orange PPC212V", "CORONAL FLARE", "06-coronal-flare.wav" },
        { "Orange PPC212V", "BROWN DWARF", "07-brown-dwarf.wav" },
        { "Orange PPC212V", "ACCRETION GAP", "08-accretion-gap.wav" },
        { "Orange PPC212V", "DUST CLOUD", "09-dust-cloud.wav" },
        { "Orange PPC212V", "BLUE SHIFT", "10-blue-shift.wav" },
        { "Orange PPC212V", "RED GIANT", "11-red-giant.wav" },
        { "Orange PPC212V", "PULSAR BEAM", "12-pulsar-beam.wav" },
    } };
    // The rows carry no index of their own, so a caller has to keep the position at which it found
    // a match.
    return table;
}
