# The Python half of the bridge a user library module is handed: thin classes over the
# references the C++ side binds into this module before this text runs there (a list, the
# environment, the registry, one record, the move and output lists), plus the loaders.

import importlib
import importlib.util
import operator
import sys
from collections.abc import Mapping, MutableMapping, MutableSequence


class Node(dict):
    """A statement node. Its fields read by name, as node.name or node["name"]; a field
    the node lacks reads as None in the attribute form."""

    __slots__ = ()

    def __getattr__(self, key):
        if key.startswith("__"):
            raise AttributeError(key)
        return self.get(key)

    def __repr__(self):
        return "Node(" + dict.__repr__(self) + ")"


class _Sequence(MutableSequence):
    __slots__ = ("_ref",)

    def __init__(self, ref):
        self._ref = ref

    def __len__(self):
        return self._ref.size()

    def _at(self, i):
        i = operator.index(i)
        n = self._ref.size()
        if i < 0:
            i += n
        if not 0 <= i < n:
            raise IndexError(type(self).__name__ + " index out of range")
        return i

    def __getitem__(self, i):
        if isinstance(i, slice):
            return [self._ref.get(j) for j in range(*i.indices(len(self)))]
        return self._ref.get(self._at(i))

    def __setitem__(self, i, value):
        if isinstance(i, slice):
            raise TypeError(type(self).__name__ + " does not support slice assignment")
        self._ref.set(self._at(i), value)

    def __delitem__(self, i):
        if isinstance(i, slice):
            for j in sorted(range(*i.indices(len(self))), reverse=True):
                self._ref.delete(j)
        else:
            self._ref.delete(self._at(i))

    def insert(self, i, value):
        n = len(self)
        i = operator.index(i)
        if i < 0:
            i = max(0, i + n)
        self._ref.insert(min(i, n), value)

    def __eq__(self, other):
        if isinstance(other, (list, tuple, _Sequence)):
            return list(self) == list(other)
        return NotImplemented

    __hash__ = None

    def __repr__(self):
        return repr(list(self))


class List(_Sequence):
    """A VOK list, held by reference: a change made here is a change to the program's list."""

    __slots__ = ()

    def __repr__(self):
        return self._ref.text()

    def __eq__(self, other):
        if isinstance(other, (list, tuple, List)):
            return _lists_equal(self, other)
        return NotImplemented


# Lists may be nested very deep and may hold themselves, so comparing them walks with a
# stack of its own instead of recursing through __eq__ (and the bracket form that __repr__
# shows is written the same way, by the core).

def _identity(seq):
    return ("vok", seq._ref.ident()) if isinstance(seq, List) else ("py", id(seq))


def _lists_equal(a, b):
    sequences = (list, tuple, List)
    pending = [(a, b)]
    compared = set()  # pairs already taken apart: meeting one again adds nothing new
    keep = []         # holds the Python lists compared, so that their ids stay theirs
    while pending:
        x, y = pending.pop()
        if not (isinstance(x, List) or isinstance(y, List)):
            if x != y:
                return False
            continue
        if not (isinstance(x, sequences) and isinstance(y, sequences)):
            return False
        pair = (_identity(x), _identity(y))
        if pair in compared:
            continue
        compared.add(pair)
        keep.append((x, y))
        if len(x) != len(y):
            return False
        pending.extend(zip(list(x), list(y)))
    return True


class Registry(_Sequence):
    """The stage object records that commands search by name, each one a Record."""

    __slots__ = ()


class Moves(_Sequence):
    """The run's move records, as dicts with name, x, y, smooth and, for slides, duration."""

    __slots__ = ()


class Output(_Sequence):
    """The run's output records, as (text, colour) pairs; the colour is 30..37 or None."""

    __slots__ = ()


class _Mapping(MutableMapping):
    __slots__ = ("_ref",)

    def __init__(self, ref):
        self._ref = ref

    def __getitem__(self, key):
        return self._ref.get(key)

    def __setitem__(self, key, value):
        self._ref.set(key, value)

    def __delitem__(self, key):
        self._ref.delete(key)

    def __iter__(self):
        return iter(self._ref.keys())

    def __len__(self):
        return len(self._ref.keys())

    def __contains__(self, key):
        return isinstance(key, str) and self._ref.has(key)

    def __repr__(self):
        return type(self).__name__ + "(" + repr(dict(self)) + ")"


class Env(_Mapping):
    """The program's environment: its variables, plus the system's own entries
    __buttons__ and the host services _print_cb, _input_cb, _key_start_cb,
    _key_read_cb and _key_stop_cb."""

    __slots__ = ()


class Record(_Mapping):
    """One stage object record: name, text, text_kind, x, y, color, image, hidden,
    clickable, body and touch. A change made here is a change to the object itself."""

    __slots__ = ()

    def __eq__(self, other):
        if isinstance(other, Record):
            return self._ref.same(other._ref)
        return NotImplemented

    __hash__ = None


def load_file(module_name, path):
    spec = importlib.util.spec_from_file_location(module_name, path)
    if spec is None or spec.loader is None:
        raise ImportError("cannot load " + path)
    module = importlib.util.module_from_spec(spec)
    sys.modules[module_name] = module
    try:
        spec.loader.exec_module(module)
    except BaseException:
        sys.modules.pop(module_name, None)
        raise
    return module


def import_lib(name):
    importlib.invalidate_caches()
    return importlib.import_module("lib." + name)
