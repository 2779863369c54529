s = "Hello"
for _ in range({N}):
    i = 0
    while not (i == 1000):
        i = i + 1
        s = s.upper()
        s = s.lower()
print(s)
