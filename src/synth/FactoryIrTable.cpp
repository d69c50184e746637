#include "synth/FactoryIrTable.h"

const std::array<FactoryIr, 31>& factoryIrTable()
{
    static const std::array<FactoryIr, 31> table { {
        { 0, "Other", "COOKIE MONSTER", "01-cookie-monster.wav", false },
        { 1, "Other", "DARTH GENOCIDER", "02-darth-genocider.wav", false },
        { 2, "Other", "KITTEN SLAYER", "03-kitten-slayer.wav", false },
        { 3, "Other", "KAIJU TAMER", "04-kaiju-tamer.wav", false },
        { 4, "Other", "ICEBURN SUICIDE", "05-iceburn-suicide.wav", false },
        { 5, "Other", "VERTICAL LIP STABBER", "06-vertical-lip-stabber.wav", false },
        { 6, "Other", "MANSLAUGHTER JOE", "07-manslaughter-joe.wav", false },
        { 7, "Other", "BIG BUBBA", "08-big-bubba.wav", false },
        { 8, "Other", "DEVILS CUNNILINGUS", "09-devils-cunnilingus.wav", false },
        { 9, "Other", "OCTOBER 32TH", "10-october-32th.wav", false },
        { 10, "Other", "WUMBO", "11-wumbo.wav", false },
        { 11, "Other", "WORLD COLLIDER", "12-world-collider.wav", false },
        { 12, "Other", "CANNIBAL CHOIR", "13-cannibal-choir.wav", false },
        { 13, "Other", "CATHODE RAY FLESHBURN", "14-cathode-ray-fleshburn.wav", false },
        { 14, "Other", "IMPALER JIM", "15-impaler-jim.wav", false },
        { 15, "Other", "NACHO GUACAMOLE", "16-nacho-guacamole.wav", false },
        { 16, "Other", "PICKLE PUNISHER", "17-pickle-punisher.wav", false },
        { 17, "Other", "WASABI WARRIOR", "18-wasabi-warrior.wav", false },
        { 18, "Other", "PESTO PALADIN", "19-pesto-paladin.wav", false },
        { 19, "Other", "DON SPINACIO", "20-don-spinacio.wav", false },
        { 20, "Other", "KILL DILL", "21-kill-dill.wav", false },
        { 21, "Orange PPC212V", "DARK MATTER", "02-dark-matter.wav", false },
        { 22, "Orange PPC212V", "ION CAVITY", "03-ion-cavity.wav", false },
        { 23, "Orange PPC212V", "EVENT HORIZON", "04-event-horizon.wav", false },
        { 24, "Orange PPC212V", "CORONAL FLARE", "06-coronal-flare.wav", false },
        { 25, "Orange PPC212V", "BROWN DWARF", "07-brown-dwarf.wav", false },
        { 26, "Orange PPC212V", "ACCRETION GAP", "08-accretion-gap.wav", false },
        { 27, "Orange PPC212V", "DUST CLOUD", "09-dust-cloud.wav", false },
        { 28, "Orange PPC212V", "BLUE SHIFT", "10-blue-shift.wav", false },
        { 29, "Orange PPC212V", "RED GIANT", "11-red-giant.wav", false },
        { 30, "Orange PPC212V", "PULSAR BEAM", "12-pulsar-beam.wav", false },
    } };
    return table;
}
