"""Checks what the built executables look like from outside: header, imports, resources and size.

    check_executable.py layout EXE TITLE ICO   header, imports and resources of one tool; TITLE is its title,
                                               ICO the icon file its resources were built from
    check_executable.py same-icon EXE EXE      both tools carry the same icon picture
    check_executable.py size EXE               at most MAX_SIZE bytes

Every finding is listed, not only the first; the exit code is 1 when there is any.
"""
import re
import struct
import sys

import pefile

MAX_SIZE = 96 * 1024

# Serbian (Latin script): primary language 0x1A, sub-language 2.
LANGUAGE = 0x081A
CODE_PAGE = 1250
TRANSLATION_KEY = b'081A04E2'
VERSION = (1, 0, 0, 0)
VERSION_TEXT = b'1.0.0.0'
VOS__WINDOWS32 = 0x4
VFT_APP = 0x1

# DLLs that ship with every Windows: a tool that imports only these runs from a bare copy of its .exe.
SYSTEM_DLLS = {
    'advapi32.dll', 'comctl32.dll', 'comdlg32.dll', 'gdi32.dll', 'kernel32.dll', 'msvcrt.dll', 'ntdll.dll',
    'ole32.dll', 'oleaut32.dll', 'shell32.dll', 'shlwapi.dll', 'user32.dll', 'version.dll',
}
# What the display change itself needs, by name so that any user32 resolves it.
REQUIRED_USER32_NAMES = {b'EnumDisplaySettingsA', b'ChangeDisplaySettingsA'}

RT_ICON = pefile.RESOURCE_TYPE['RT_ICON']
RT_GROUP_ICON = pefile.RESOURCE_TYPE['RT_GROUP_ICON']
RT_VERSION = pefile.RESOURCE_TYPE['RT_VERSION']
RT_DIALOG = pefile.RESOURCE_TYPE['RT_DIALOG']
RT_MANIFEST = pefile.RESOURCE_TYPE['RT_MANIFEST']


class Findings:
    def __init__(self, subject):
        self.subject = subject
        self.items = []

    def expect(self, condition, text):
        if not condition:
            self.items.append(text)
        return condition

    def report(self):
        for item in self.items:
            print(f'{self.subject}: {item}')
        if not self.items:
            print(f'{self.subject}: as expected')
        return 1 if self.items else 0


def resource_types(pe):
    if not hasattr(pe, 'DIRECTORY_ENTRY_RESOURCE'):
        return {}
    return {entry.id if entry.id is not None else str(entry.name): entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries}


def resource_bytes(pe, language_entry):
    data = language_entry.data.struct
    return pe.get_data(data.OffsetToData, data.Size)


def leaves(type_entry):
    """(name or id, language id, language entry) of every resource of one type."""
    for named in type_entry.directory.entries:
        key = str(named.name) if named.name is not None else named.id
        for language in named.directory.entries:
            yield key, language.id, language


def check_header(pe, found):
    found.expect(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE['IMAGE_FILE_MACHINE_I386'],
                 f'machine {pe.FILE_HEADER.Machine:#x}, not i386')
    found.expect(pe.OPTIONAL_HEADER.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE,
                 f'optional header magic {pe.OPTIONAL_HEADER.Magic:#x}, not PE32')
    found.expect(pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE['IMAGE_SUBSYSTEM_WINDOWS_GUI'],
                 f'subsystem {pe.OPTIONAL_HEADER.Subsystem}, not the Windows GUI')


def check_imports(pe, found):
    tables = list(getattr(pe, 'DIRECTORY_ENTRY_IMPORT', [])) + list(getattr(pe, 'DIRECTORY_ENTRY_DELAY_IMPORT', []))
    if not found.expect(tables, 'imports nothing at all'):
        return
    user32_names = set()
    for table in tables:
        dll = table.dll.decode('ascii', 'replace')
        found.expect(dll.lower() in SYSTEM_DLLS, f'imports from {dll}, which is not a Windows system DLL')
        if dll.lower() == 'user32.dll':
            user32_names |= {imported.name for imported in table.imports if imported.name is not None}
    for name in sorted(REQUIRED_USER32_NAMES - user32_names):
        found.expect(False, f'does not import {name.decode()} by name from user32.dll')


def check_version(pe, title, found):
    types = resource_types(pe)
    if not found.expect(RT_VERSION in types, 'has no version resource'):
        return
    entries = list(leaves(types[RT_VERSION]))
    found.expect([(key, language) for key, language, _ in entries] == [(1, LANGUAGE)],
                 f'version resources {[(key, hex(language)) for key, language, _ in entries]}, '
                 f'not one with id 1 in language {LANGUAGE:#06x}')

    fixed_list = getattr(pe, 'VS_FIXEDFILEINFO', [])
    if found.expect(len(fixed_list) == 1, f'{len(fixed_list)} fixed version parts, not one'):
        fixed = fixed_list[0]
        version_of = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        file_version = version_of(fixed.FileVersionMS, fixed.FileVersionLS)
        product_version = version_of(fixed.ProductVersionMS, fixed.ProductVersionLS)
        found.expect(file_version == VERSION, f'fixed file version {file_version}')
        found.expect(product_version == VERSION, f'fixed product version {product_version}')
        found.expect(fixed.FileType == VFT_APP, f'file type {fixed.FileType:#x}, not VFT_APP')
        found.expect(fixed.FileOS == VOS__WINDOWS32, f'file OS {fixed.FileOS:#x}, not VOS__WINDOWS32')

    tables, translations = [], []
    for info in [item for group in getattr(pe, 'FileInfo', []) for item in group]:
        if info.Key == b'StringFileInfo':
            tables += info.StringTable
        elif info.Key == b'VarFileInfo':
            translations += [var.entry for var in info.Var]
    if found.expect(len(tables) == 1, f'{len(tables)} string tables, not one'):
        table = tables[0]
        found.expect(table.LangID.upper() == TRANSLATION_KEY,
                     f'string table {table.LangID!r}, not {TRANSLATION_KEY!r}')
        expected = {
            b'CompanyName': b'Kavrelin',
            b'FileDescription': title.encode('cp1250'),
            b'FileVersion': VERSION_TEXT,
            b'InternalName': b'',
            b'OriginalFilename': b'',
            b'ProductName': b'',
            b'ProductVersion': VERSION_TEXT,
        }
        found.expect(table.entries == expected, f'version strings {table.entries}, not {expected}')
    if found.expect(len(translations) == 1 and list(translations[0]) == [b'Translation'],
                    f'translation entries {translations}, not one "Translation"'):
        numbers = [int(number, 16) for number in re.findall(r'0x[0-9a-fA-F]+', translations[0][b'Translation'])]
        found.expect(numbers == [LANGUAGE, CODE_PAGE],
                     f'translation {[hex(number) for number in numbers]}, not {LANGUAGE:#06x} {CODE_PAGE:#06x}')


def icon_images(pe, found):
    """The bytes of every image the MAINICON group lists, checking the group on the way."""
    types = resource_types(pe)
    if not found.expect(RT_GROUP_ICON in types and RT_ICON in types, 'has no icon'):
        return []
    groups = list(leaves(types[RT_GROUP_ICON]))
    if not found.expect([(key, language) for key, language, _ in groups] == [('MAINICON', LANGUAGE)],
                        f'icon groups {[(key, hex(language)) for key, language, _ in groups]}, '
                        f'not MAINICON alone in {LANGUAGE:#06x}'):
        return []
    group = resource_bytes(pe, groups[0][2])
    reserved, kind, count = struct.unpack_from('<HHH', group)
    if not found.expect((reserved, kind, count) == (0, 1, 1) and len(group) == 6 + 14,
                        f'icon group header {(reserved, kind, count)}, not one icon image'):
        return []
    width, height, colours, _, planes, bits, size, image_id = struct.unpack_from('<BBBBHHIH', group, 6)
    found.expect((width, height, colours, planes, bits) == (32, 32, 16, 1, 4),
                 f'icon entry {width}x{height}, {colours} colours, {planes} planes, {bits} bpp')

    icons = list(leaves(types[RT_ICON]))
    found.expect([(key, language) for key, language, _ in icons] == [(image_id, LANGUAGE)],
                 f'icon images {[(key, hex(language)) for key, language, _ in icons]}, '
                 f'not image {image_id} alone in {LANGUAGE:#06x}')
    images = [resource_bytes(pe, entry) for key, _, entry in icons if key == image_id]
    for image in images:
        found.expect(len(image) == size, f'icon image of {len(image)} bytes, the group says {size}')
        header_size, dib_width, dib_height, dib_planes, dib_bits = struct.unpack_from('<IiiHH', image)
        # An icon's bitmap header counts the picture and its mask: twice the height.
        found.expect((header_size, dib_width, dib_height, dib_planes, dib_bits) == (40, 32, 64, 1, 4),
                     f'icon bitmap header {(header_size, dib_width, dib_height, dib_planes, dib_bits)}')
    return images


def check_layout(path, title, icon_file):
    found = Findings(path)
    pe = pefile.PE(path)
    check_header(pe, found)
    check_imports(pe, found)
    check_version(pe, title, found)

    images = icon_images(pe, found)
    with open(icon_file, 'rb') as icon:
        drawn = icon.read()
    # The .ico file: a 6-byte header, one 16-byte entry, then the image itself.
    found.expect(images == [drawn[22:]], 'icon picture differs from the one drawn for the build')

    types = resource_types(pe)
    found.expect(RT_MANIFEST not in types, 'carries a manifest')
    found.expect(RT_DIALOG not in types, 'carries a dialog template')
    expected_types = {RT_ICON, RT_GROUP_ICON, RT_VERSION}
    found.expect(set(types) == expected_types, f'resource types {sorted(map(str, types))}, not icon and version only')
    return found.report()


def check_same_icon(first, second):
    found = Findings(f'{first} and {second}')
    first_images = icon_images(pefile.PE(first), found)
    second_images = icon_images(pefile.PE(second), found)
    found.expect(first_images and first_images == second_images, 'icon pictures differ')
    return found.report()


def check_size(path):
    found = Findings(path)
    with open(path, 'rb') as exe:
        size = len(exe.read())
    found.expect(size <= MAX_SIZE, f'{size} bytes, more than {MAX_SIZE}')
    return found.report()


if __name__ == '__main__':
    command, arguments = sys.argv[1], sys.argv[2:]
    checks = {'layout': check_layout, 'same-icon': check_same_icon, 'size': check_size}
    sys.exit(checks[command](*arguments))
