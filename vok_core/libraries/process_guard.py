# Library code shares the process with the host, so the calls that would end or replace the
# whole process raise SystemExit naming the call instead. A child the library forked itself
# still ends as asked.

def _guard_process_exits():
    import os, posix
    host = os.getpid()
    def refusing(name, real):
        def refuse(*args, **kwargs):
            if os.getpid() != host:
                return real(*args, **kwargs)
            shown = ', '.join(repr(a) for a in args)
            raise SystemExit('os.%s(%s) 会关掉整个 VOK，语法库里不能用' % (name, shown))
        return refuse
    for name in ('_exit', 'abort', 'execv', 'execve'):
        guard = refusing(name, getattr(posix, name))
        setattr(os, name, guard)
        setattr(posix, name, guard)
_guard_process_exits()
del _guard_process_exits
