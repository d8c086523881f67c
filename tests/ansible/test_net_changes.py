"""What the collection makes of a dry run's list of changes: the net change
of each file, and the trimmed diff.

    python3 test_net_changes.py COLLECTIONS_DIR
"""

import importlib.util
import os
import sys
import unittest

COLLECTIONS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), '..', '..', 'ansible')
module_spec = importlib.util.spec_from_file_location('kovinst_utils', os.path.join(
    COLLECTIONS, 'ansible_collections', 'kov', 'qxinst', 'plugins', 'module_utils', 'kovinst.py'))
kovinst = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(kovinst)


def delete(path):
    return {'op': 'delete', 'path': path}


def rename(source, target):
    return {'op': 'rename', 'from': source, 'to': target}


def write(path):
    return {'op': 'write', 'path': path, 'bytes': 10}


class NetChangesTest(unittest.TestCase):

    def test_cases(self):
        existing = {'a', 'a.bak', 'b', 'list', 'c', os.fsdecode(b'caf\xe9'),
                    os.fsdecode(b'caf\xe9.bak')}
        cases = [
            # name, changes, expected {path: change}
            ('nothing', [], {}),
            ('a file deleted', [delete('b')], {'b': 'removed'}),
            ('a backup put back', [rename('a.bak', 'a')], {'a': 'changed', 'a.bak': 'removed'}),
            ('a new file', [write('n')], {'n': 'added'}),
            ('a file rewritten in place', [write('list~'), rename('list~', 'list')],
             {'list': 'changed'}),
            ('a record written and dropped',
             [write('r~'), rename('r~', 'r'), delete('r')], {}),
            ('moved away and back', [rename('c', 'c.tmp'), rename('c.tmp', 'c')], {}),
            ('moved along a chain', [rename('a', 'x'), rename('x', 'y')],
             {'a': 'removed', 'y': 'added'}),
            ('deleted, then written anew', [delete('b'), write('b')], {'b': 'changed'}),
            ('a folder made', [{'op': 'create-folder', 'path': 'f'}], {'f': 'added'}),
            ('an unknown change ignored', [{'op': 'reset-attributes', 'path': 'a'}], {}),
            # A name that is not UTF-8: quoted, with its bytes beside.
            ('a file not named in UTF-8 deleted',
             [{'op': 'delete', 'path': 'caf\\xe9', 'path_bytes': 'caf\u00e9'}],
             {'caf\\xe9': 'removed'}),
            ('a file not named in UTF-8 put back',
             [{'op': 'rename', 'from': 'caf\\xe9.bak', 'from_bytes': 'caf\u00e9.bak',
               'to': 'caf\\xe9', 'to_bytes': 'caf\u00e9'}],
             {'caf\\xe9': 'changed', 'caf\\xe9.bak': 'removed'}),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                files = kovinst.net_changes(changes, exists=existing.__contains__)
                self.assertEqual({entry['path']: entry['change'] for entry in files}, expected)
                self.assertEqual([entry['path'] for entry in files], sorted(expected))

    def test_diff_is_trimmed_with_a_count(self):
        files = [{'path': 'p%d' % n, 'change': 'removed'} for n in range(5)]
        cases = [
            # limit, lines listed, the tail
            (10, 5, None),
            (5, 5, None),
            (2, 2, '  ... and 3 more'),
            (0, 0, '  ... and 5 more'),
        ]
        for limit, listed, tail in cases:
            with self.subTest(limit=limit):
                lines = kovinst.diff_of('rollback', files, limit)['prepared'].splitlines()
                self.assertEqual(lines[0], 'rollback (5 files):')
                self.assertEqual(len([line for line in lines if 'removed' in line]), listed)
                self.assertEqual(lines[-1] if tail else None, tail)

    def test_changed_prefers_the_tools_own_answer(self):
        cases = [
            ({'result': 0}, True),
            ({'result': None}, False),
            ({'result': None, 'changed': False}, False),
            ({'result': 0, 'changed': False}, False),
            ({'result': 1, 'changed': True}, True),
        ]
        for outcome, expected in cases:
            with self.subTest(outcome=outcome):
                self.assertEqual(kovinst.changed(outcome), expected)


if __name__ == '__main__':
    unittest.main()
