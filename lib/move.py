"""move: the library the editor's default program imports, and a worked example of a
user library.

A VOK program loads a library with `import <name>`. The system looks for
lib/<name>.py (or the compiled lib/<name>.pyc) beside its executable, then in the
current folder, runs the module once, and from then on offers it the statements
that no built-in form takes. A library supplies up to two functions; both are
optional.

    def parse_line(text, line, sm):
        '''Offered one statement: its text (comments removed, trimmed), its line
        number and whether slides are imported at that line.

        Return a pair (result, message):
          - (dict, None) takes the statement. The dict becomes the node: "type"
            names its kind (default "LIB_NODE"), "line" its line (default the
            statement's), every other entry a field (int, float, str, bool or list).
          - (None, None) leaves it to the next library.
          - (None, "why") declines with a message; when no library takes the
            statement, the program reports it on that line.
        An exception here passes the library over for this statement.'''

    def execute(node, env, registry, moves, output=None):
        '''Runs a node this library made.

          node      the node; fields by name: node.name, node["name"]
                    (node.type, node.line, node.lib and the parser's entries)
          env       the program's variables, a dict-like: env["a"] = 1 sets a.
                    Lists are the program's own: env["l"].append(2) shows in VOK.
                    env.get("_print_cb") prints a line to the console at once.
          registry  the stage objects, a list of dict-like records (name, text,
                    x, y, color, hidden, ...); record["x"] = 10 moves the object.
          moves     the move records; append dicts such as
                    {"name": "ball", "x": 0, "y": 0, "smooth": True, "duration": 1.0}
          output    the run's printed records; append (text, colour) pairs,
                    colour 30..37 or None (any other colour raises ValueError).

        Everything handed to execute, and every list or record reached through
        it, works only until the call returns (and rests while a host service
        such as env["_input_cb"] waits): kept for later, or used by a thread of
        the library after that, it raises RuntimeError. Keep copies instead:
        list(env["l"]), dict(record).

        Return None on success, or a message (reported on the node's line), or a
        (line, message) pair. An exception ends the run with a run-time error.'''

A library named `move` has one more duty: when it has an `execute`, that function
takes over every /m/ and /sm/ of every program in the process, called with four
arguments (node, env, registry, moves) and no output list. This module has no
`execute`, so /m/ and /sm/ keep their built-in meaning.
"""


def parse_line(text, line, sm):
    """Takes no statement of its own: every line goes on to the next library."""
    return None, None
