#!/usr/bin/python3
"""Writes Datafiles/CovalentRadii.txt, the element data file read at start-up.

One line per entry, alphabetical by symbol with the dummy atom X last:
symbol, covalent radius (Angstrom), red, green, blue (0..1).
Radii are those of Cordero et al., Dalton Trans. (2008) 2832 (sp3 carbon,
low-spin Mn, Fe, Co); colours follow the CPK scheme as used by Jmol.
The lines of H, D, C, O, Fe, Cu and X are the program's own and stay as
they are. At, Rn and Fr are left out on purpose: they keep the built-in
values of the program.

Run: /usr/bin/python3 resources/make_covalent_radii.py
"""
import os

CORDERO = {
    "H": 0.31, "He": 0.28, "Li": 1.28, "Be": 0.96, "B": 0.84, "C": 0.76, "N": 0.71, "O": 0.66,
    "F": 0.57, "Ne": 0.58, "Na": 1.66, "Mg": 1.41, "Al": 1.21, "Si": 1.11, "P": 1.07, "S": 1.05,
    "Cl": 1.02, "Ar": 1.06, "K": 2.03, "Ca": 1.76, "Sc": 1.70, "Ti": 1.60, "V": 1.53, "Cr": 1.39,
    "Mn": 1.39, "Fe": 1.32, "Co": 1.26, "Ni": 1.24, "Cu": 1.32, "Zn": 1.22, "Ga": 1.22, "Ge": 1.20,
    "As": 1.19, "Se": 1.20, "Br": 1.20, "Kr": 1.16, "Rb": 2.20, "Sr": 1.95, "Y": 1.90, "Zr": 1.75,
    "Nb": 1.64, "Mo": 1.54, "Tc": 1.47, "Ru": 1.46, "Rh": 1.42, "Pd": 1.39, "Ag": 1.45, "Cd": 1.44,
    "In": 1.42, "Sn": 1.39, "Sb": 1.39, "Te": 1.38, "I": 1.39, "Xe": 1.40, "Cs": 2.44, "Ba": 2.15,
    "La": 2.07, "Ce": 2.04, "Pr": 2.03, "Nd": 2.01, "Pm": 1.99, "Sm": 1.98, "Eu": 1.98, "Gd": 1.96,
    "Tb": 1.94, "Dy": 1.92, "Ho": 1.92, "Er": 1.89, "Tm": 1.90, "Yb": 1.87, "Lu": 1.87, "Hf": 1.75,
    "Ta": 1.70, "W": 1.62, "Re": 1.51, "Os": 1.44, "Ir": 1.41, "Pt": 1.36, "Au": 1.36, "Hg": 1.32,
    "Tl": 1.45, "Pb": 1.46, "Bi": 1.48, "Po": 1.40, "Ra": 2.21, "Ac": 2.15, "Th": 2.06, "Pa": 2.00,
    "U": 1.96, "Np": 1.90, "Pu": 1.87, "Am": 1.80,
}

CPK = {
    "He": "D9FFFF", "Li": "CC80FF", "Be": "C2FF00", "B": "FFB5B5", "N": "3050F8", "F": "90E050",
    "Ne": "B3E3F5", "Na": "AB5CF2", "Mg": "8AFF00", "Al": "BFA6A6", "Si": "F0C8A0", "P": "FF8000",
    "S": "FFFF30", "Cl": "1FF01F", "Ar": "80D1E3", "K": "8F40D4", "Ca": "3DFF00", "Sc": "E6E6E6",
    "Ti": "BFC2C7", "V": "A6A6AB", "Cr": "8A99C7", "Mn": "9C7AC7", "Co": "F090A0", "Ni": "50D050",
    "Zn": "7D80B0", "Ga": "C28F8F", "Ge": "668F8F", "As": "BD80E3", "Se": "FFA100", "Br": "A62929",
    "Kr": "5CB8D1", "Rb": "702EB0", "Sr": "00FF00", "Y": "94FFFF", "Zr": "94E0E0", "Nb": "73C2C9",
    "Mo": "54B5B5", "Tc": "3B9E9E", "Ru": "248F8F", "Rh": "0A7D8C", "Pd": "006985", "Ag": "C0C0C0",
    "Cd": "FFD98F", "In": "A67573", "Sn": "668080", "Sb": "9E63B5", "Te": "D47A00", "I": "940094",
    "Xe": "429EB0", "Cs": "57178F", "Ba": "00C900", "La": "70D4FF", "Ce": "FFFFC7", "Pr": "D9FFC7",
    "Nd": "C7FFC7", "Pm": "A3FFC7", "Sm": "8FFFC7", "Eu": "61FFC7", "Gd": "45FFC7", "Tb": "30FFC7",
    "Dy": "1FFFC7", "Ho": "00FF9C", "Er": "00E675", "Tm": "00D452", "Yb": "00BF38", "Lu": "00AB24",
    "Hf": "4DC2FF", "Ta": "4DA6FF", "W": "2194D6", "Re": "267DAB", "Os": "266696", "Ir": "175487",
    "Pt": "D0D0E0", "Au": "FFD123", "Hg": "B8B8D0", "Tl": "A6544D", "Pb": "575961", "Bi": "9E4FB5",
    "Po": "AB5C00", "Ra": "007D00", "Ac": "70ABFA", "Th": "00BAFF", "Pa": "00A1FF", "U": "008FFF",
    "Np": "0080FF", "Pu": "006BFF", "Am": "545CF2",
}

# The program's own lines, kept exactly.
FIXED = {
    "H": "H 0.33 1.00000 0.80000 0.80000",
    "D": "D 0.33 0.80000 0.80000 1.00000",
    "C": "C 0.78 0.50430 0.28659 0.16236",
    "O": "O 0.78 0.99997 0.01328 0.00000",
    "Fe": "Fe 1.44 0.71051 0.44662 0.00136",
    "Cu": "Cu 1.62 0.13390 0.28022 0.86606",
    "X": "X 0.11 0.00000 0.00000 0.00000",
}

ORDER = ("Ac Ag Al Am Ar As Au B Ba Be Bi Br C Ca Cd Ce Cl Co Cr Cs Cu D Dy Er Eu F Fe Ga Gd Ge H He "
         "Hf Hg Ho I In Ir K Kr La Li Lu Mg Mn Mo N Na Nb Nd Ne Ni Np O Os P Pa Pb Pd Pm Po Pr Pt Pu "
         "Ra Rb Re Rh Ru S Sb Sc Se Si Sm Sn Sr Ta Tb Tc Te Th Ti Tl Tm U V W Xe Y Yb Zn Zr X").split()


def line(symbol):
    if symbol in FIXED:
        return FIXED[symbol]
    rgb = CPK[symbol]
    r, g, b = (int(rgb[i:i + 2], 16) / 255.0 for i in (0, 2, 4))
    return f"{symbol} {CORDERO[symbol]:.2f} {r:.5f} {g:.5f} {b:.5f}"


def main():
    assert len(ORDER) == 94 and len(set(ORDER)) == 94
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Datafiles", "CovalentRadii.txt")
    with open(out, "w", newline="\n") as f:
        for symbol in ORDER:
            f.write(line(symbol) + "\n")


if __name__ == "__main__":
    main()
