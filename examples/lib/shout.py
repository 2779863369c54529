"""shout: a small user library with a statement of its own.

    import shout
    shout "hello"        prints HELLO
    shout name           prints the value of the variable name, upper-cased
    shout                reports that there is nothing to shout

Put this file in a lib folder beside the VOK executable or in the folder you run
from. See lib/move.py for the whole contract of parse_line and execute.
"""

COLOUR = 33  # yellow


def parse_line(text, line, sm):
    if text != "shout" and not text.startswith("shout "):
        return None, None
    what = text[len("shout"):].strip()
    if not what:
        return None, "shout 后面要写上要喊的内容"
    if len(what) >= 2 and what[0] == what[-1] and what[0] in "\"'":
        return {"type": "SHOUT", "text": what[1:-1]}, None
    return {"type": "SHOUT", "ref": what}, None


def _words(value):
    if isinstance(value, (int, float, str)):
        return str(value)
    return " ".join(_words(v) for v in value)  # a VOK list


def execute(node, env, registry, moves, output=None):
    if node.ref is not None:
        if node.ref not in env:
            return "shout 找不到变量 " + node.ref
        text = _words(env[node.ref])
    else:
        text = node.text
    line = text.upper() + "!"
    # Like print: the record for the run's results, and the line on the console now.
    if output is not None:
        output.append((line, COLOUR))
    show = env.get("_print_cb")
    if show is not None:
        show(line, COLOUR)
    env["shouted"] = env.get("shouted", 0) + 1
    return None
