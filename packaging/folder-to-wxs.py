#!/usr/bin/env python3
"""folder-to-wxs.py FOLDER: writes to standard output a WiX fragment that
installs every file below FOLDER into the same tree below INSTALLDIR, one
component per file, all in the component group Files.

Sources are relative to FOLDER, where wixl must run (it finds no file by an
absolute Source). A folder is dir_<path>, a file file_<path> in the component
component_<path>, with characters an identifier cannot hold as "_": the
installer's own source names dir_bin and file_bin_tidora.exe for its shortcut. A name that would be too
long for the installer's tables, or taken, becomes a hash of the path.
Component GUIDs are left to wixl (Guid="*"), which gives the same component
the same GUID at every build.
"""
import hashlib
import os
import re
import sys
import uuid
from xml.sax.saxutils import quoteattr

# Identifiers in the Directory, Component and File tables are s72.
LONGEST_ID = 72
# The namespace of the GUIDs of components without a file, which wixl cannot
# derive: one made for this, so each such folder keeps its GUID.
GUID_NAMESPACE = uuid.UUID("CB3DBB2B-D4C7-41E8-BE7F-2EA15EFFF401")


class Names:
    def __init__(self):
        self.taken = set()

    def of(self, kind, path):
        name = kind + "_" + re.sub(r"[^A-Za-z0-9_.]", "_", path.replace("/", "_"))
        if len(name) > LONGEST_ID or name in self.taken:
            name = kind + "_" + hashlib.sha1(path.encode()).hexdigest()[:32]
        self.taken.add(name)
        return name


def write_folder(out, names, root, relative, depth, components):
    indent = "  " * depth
    entries = sorted(os.listdir(os.path.join(root, relative)))
    paths = [f"{relative}/{entry}" if relative else entry for entry in entries]
    files = [path for path in paths if not os.path.isdir(os.path.join(root, path))]
    folders = [path for path in paths if os.path.isdir(os.path.join(root, path))]
    if not files:
        # A folder of folders only (the top, lib, lib/tcl8) gets a component
        # of its own that removes it: wine's uninstall removes the folders
        # of components and would leave this one behind, empty.
        label = relative or "top"
        component_id = names.of("component", label)
        components.append(component_id)
        out.write(f'{indent}<Component Id="{component_id}" '
                  f'Guid="{uuid.uuid5(GUID_NAMESPACE, relative)}" Win64="yes">\n'
                  f'{indent}  <RemoveFolder Id="{names.of("remove", label)}" On="uninstall"/>\n'
                  f"{indent}</Component>\n")
    for path in files:
        component_id = names.of("component", path)
        components.append(component_id)
        out.write(f'{indent}<Component Id="{component_id}" Guid="*" Win64="yes">\n'
                  f'{indent}  <File Id="{names.of("file", path)}" Source={quoteattr(path)} KeyPath="yes"/>\n'
                  f"{indent}</Component>\n")
    for path in folders:
        name = os.path.basename(path)
        out.write(f'{indent}<Directory Id="{names.of("dir", path)}" Name={quoteattr(name)}>\n')
        write_folder(out, names, root, path, depth + 1, components)
        out.write(f"{indent}</Directory>\n")


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        sys.exit("usage: folder-to-wxs.py FOLDER")
    out = sys.stdout
    components = []
    out.write('<?xml version="1.0" encoding="utf-8"?>\n'
              "<!-- Written by packaging/folder-to-wxs.py at each build. -->\n"
              '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">\n'
              "  <Fragment>\n"
              '    <DirectoryRef Id="INSTALLDIR">\n')
    write_folder(out, Names(), sys.argv[1], "", 3, components)
    out.write("    </DirectoryRef>\n"
              '    <ComponentGroup Id="Files">\n')
    for component_id in components:
        out.write(f'      <ComponentRef Id="{component_id}"/>\n')
    out.write("    </ComponentGroup>\n"
              "  </Fragment>\n"
              "</Wix>\n")


if __name__ == "__main__":
    main()
