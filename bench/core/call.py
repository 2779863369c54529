l = []
s = 0
i = 0
def add(n):
    global s
    l.append(n)
    s = s + n
for _ in range({N}):
    for _ in range(1000):
        i = i + 1
        add(i)
print(s)
