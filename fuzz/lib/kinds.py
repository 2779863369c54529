# A user library for the run fuzzer: a statement "@<KIND> <field>=<value> ..." becomes a
# node of that kind with exactly the fields written (a value that reads as a whole number
# is one), so the fuzzer can hand the executor nodes of the core's own kinds with fields
# missing or of the wrong kind, as any user library could. "@" alone gives a node of no kind.


def parse_line(line, line_no, slides):
    if not line.startswith("@"):
        return None, ""
    words = line[1:].split()
    node = {}
    if words and "=" not in words[0]:
        node["type"] = words.pop(0)
    for word in words:
        key, _, value = word.partition("=")
        node[key] = int(value) if value.lstrip("-").isdigit() and len(value) < 18 else value
    return node, ""


def execute(node, env, stage, moves, output):
    return None
